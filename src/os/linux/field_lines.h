// The "name : value" line format that /proc/cpuinfo and /proc/meminfo share.
#pragma once

#include <string_view>
#include <utility>
#include <vector>

namespace tvx::os::linux_source {

// Each line with a colon, as name and value with the blanks around both trimmed; lines without
// a colon (the blank lines between processors) are left out. The views point into `text`.
[[nodiscard]] std::vector<std::pair<std::string_view, std::string_view>> parseFieldLines(std::string_view text);

}  // namespace tvx::os::linux_source
