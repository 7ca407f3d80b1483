// The CPU list format of sysfs ("0-3,8,10-11"), as in /sys/devices/system/cpu/online.
#pragma once

#include <optional>
#include <string_view>
#include <vector>

namespace tvx::os::linux_source {

// The CPU numbers in ascending order; absent when the text is not a list.
[[nodiscard]] std::optional<std::vector<unsigned>> parseCpuList(std::string_view text);

}  // namespace tvx::os::linux_source
