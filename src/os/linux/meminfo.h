// The memory figures of /proc/meminfo.
#pragma once

#include <cstdint>
#include <map>
#include <string>
#include <string_view>

namespace tvx::os::linux_source {

// Each "Name: N kB" line as Name -> N * 1024 bytes; lines in another form are left out.
[[nodiscard]] std::map<std::string, uint64_t, std::less<>> parseMeminfo(std::string_view text);

}  // namespace tvx::os::linux_source
