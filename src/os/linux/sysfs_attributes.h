// Typed reads of one-value attributes of a canonical sysfs directory: the file read and parsed,
// absent when it is missing, unreadable or malformed.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "os/linux/sysfs_tree.h"

namespace tvx::os::linux_sysfs {

// The value without its line feed; absent when empty too.
[[nodiscard]] std::optional<std::string> textAttribute(const SysfsTree& tree, std::string_view dir,
                                                       std::string_view name);
[[nodiscard]] std::optional<int64_t> decimalAttribute(const SysfsTree& tree, std::string_view dir,
                                                      std::string_view name);
[[nodiscard]] std::optional<uint32_t> hexAttribute(const SysfsTree& tree, std::string_view dir,
                                                   std::string_view name);

}  // namespace tvx::os::linux_sysfs
