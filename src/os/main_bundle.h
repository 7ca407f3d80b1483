// The main bundle stand-in: the resources of the host application that loaded the library (the
// pci.ids database). A platform without application bundles keeps them in folders; the active
// source lists the folders, in the order they are searched.
#pragma once

#include <filesystem>
#include <optional>
#include <string_view>
#include <vector>

namespace tvx::os {

// The first regular file "name.type" in the active source's resource folders; nothing when no
// folder has one.
[[nodiscard]] std::optional<std::filesystem::path> pathForResource(std::string_view name, std::string_view type);

// Where a host application on this system has its resources: beside its executable and in the
// executable's ../share/tarvex/, then the system's shared data folders (root/usr/share/misc,
// root/usr/share/hwdata), where the distribution keeps databases such as pci.ids.
[[nodiscard]] std::vector<std::filesystem::path> hostResourceDirs(const std::filesystem::path& root,
                                                                  const std::optional<std::filesystem::path>& executable);

// The running program's executable file, when the system tells it.
[[nodiscard]] std::optional<std::filesystem::path> executablePath();

}  // namespace tvx::os
