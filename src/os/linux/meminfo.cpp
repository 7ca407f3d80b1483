// Parsing /proc/meminfo text.
#include "os/linux/meminfo.h"

#include <charconv>
#include <limits>

#include "os/linux/field_lines.h"

namespace tvx::os::linux_source {

std::map<std::string, uint64_t, std::less<>> parseMeminfo(std::string_view text) {
  std::map<std::string, uint64_t, std::less<>> figures;
  for (const auto& [name, value] : parseFieldLines(text)) {
    uint64_t kib = 0;
    auto [end, ec] = std::from_chars(value.data(), value.data() + value.size(), kib);
    if (ec != std::errc() || std::string_view(end, value.data() + value.size() - end) != " kB") continue;
    if (kib > std::numeric_limits<uint64_t>::max() / 1024) continue;
    figures.emplace(name, kib * 1024);
  }
  return figures;
}

}  // namespace tvx::os::linux_source
