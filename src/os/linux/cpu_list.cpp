// Parsing sysfs CPU lists.
#include "os/linux/cpu_list.h"

#include <algorithm>
#include <charconv>

namespace tvx::os::linux_source {

namespace {

// Above any machine's CPU count; keeps a hostile range such as "0-4000000000" from allocating.
constexpr unsigned kMostCpus = 1u << 16;

std::optional<unsigned> parseNumber(std::string_view text) {
  unsigned value = 0;
  auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), value);
  if (ec != std::errc() || end != text.data() + text.size() || value >= kMostCpus) return std::nullopt;
  return value;
}

}  // namespace

std::optional<std::vector<unsigned>> parseCpuList(std::string_view text) {
  while (!text.empty() && (text.back() == '\n' || text.back() == ' ')) text.remove_suffix(1);
  std::vector<unsigned> cpus;
  if (text.empty()) return cpus;
  while (true) {
    const size_t comma = text.find(',');
    const std::string_view item = text.substr(0, comma);
    const size_t dash = item.find('-');
    auto first = parseNumber(item.substr(0, dash));
    auto last = dash == std::string_view::npos ? first : parseNumber(item.substr(dash + 1));
    if (!first || !last || *last < *first) return std::nullopt;
    for (unsigned cpu = *first; cpu <= *last; ++cpu) cpus.push_back(cpu);
    if (comma == std::string_view::npos) break;
    text.remove_prefix(comma + 1);
  }
  std::sort(cpus.begin(), cpus.end());
  cpus.erase(std::unique(cpus.begin(), cpus.end()), cpus.end());
  return cpus;
}

}  // namespace tvx::os::linux_source
