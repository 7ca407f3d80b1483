// The class hierarchy the registry knows without being told: the classes the library looks up
// and the families they belong to, so that matching a class finds its subclasses.
#pragma once

#include <optional>
#include <string_view>

namespace tvx::os {

inline constexpr std::string_view kTopClass = "OSObject";

// The direct superclass of a built-in class; nothing for a class not in the table and for the top.
std::optional<std::string_view> builtinSuperclass(std::string_view className);

}  // namespace tvx::os
