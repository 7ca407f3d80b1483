// What the live machine tells about itself beyond the processor topology: installed memory,
// the Mach CPU type of its architecture, and its model name.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "os/linux/file_tree.h"

namespace tvx::os::linux_source {

// Bytes: the online memory blocks where sysfs lists them (the installed memory, which the
// kernel's MemTotal undercounts by its reserved areas), else MemTotal.
[[nodiscard]] std::optional<int64_t> installedMemoryBytes(const FileTree& tree);
// The Mach CPU type number of a kernel architecture name (as in uname -m), absent when unknown.
[[nodiscard]] std::optional<int32_t> machCpuType(std::string_view architecture);
// The DMI product name, else the device-tree model.
[[nodiscard]] std::optional<std::string> modelName(const FileTree& tree);

}  // namespace tvx::os::linux_source
