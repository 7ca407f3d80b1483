// Page counters from /proc/meminfo.
#include "os/linux/linux_vm_statistics.h"

#include <unistd.h>

#include <algorithm>
#include <limits>

#include "os/linux/meminfo.h"

namespace tvx::os::linux_source {

namespace {
constexpr kern_return_t kFailure = 5;

natural_t pages(uint64_t bytes, uint64_t pageSize) {
  return static_cast<natural_t>(std::min<uint64_t>(bytes / pageSize, std::numeric_limits<natural_t>::max()));
}
}  // namespace

std::optional<vm_statistics_data_t> countersFromMeminfo(std::string_view text, uint64_t pageSize) {
  if (pageSize == 0) return std::nullopt;
  const auto figures = parseMeminfo(text);
  auto figure = [&](std::string_view name) -> std::optional<uint64_t> {
    auto it = figures.find(name);
    return it == figures.end() ? std::nullopt : std::optional(it->second);
  };
  auto memFree = figure("MemFree"), active = figure("Active"), inactive = figure("Inactive");
  if (!memFree || !active || !inactive) return std::nullopt;
  // Older kernels lack some of these; what is missing adds nothing.
  uint64_t wired = 0;
  for (std::string_view name : {"Unevictable", "SUnreclaim", "KernelStack", "PageTables"}) wired += figure(name).value_or(0);

  vm_statistics_data_t counters{};
  counters.free_count = pages(*memFree, pageSize);
  counters.active_count = pages(*active, pageSize);
  counters.inactive_count = pages(*inactive, pageSize);
  counters.wire_count = pages(wired, pageSize);
  return counters;
}

VMStatistics::Reading LinuxVMStatistics::read() {
  auto text = tree_.read("proc/meminfo");
  const long pageSize = sysconf(_SC_PAGESIZE);
  auto counters = text && pageSize > 0 ? countersFromMeminfo(*text, static_cast<uint64_t>(pageSize)) : std::nullopt;
  if (!counters) return {kFailure, {}};
  return {0, *counters};
}

}  // namespace tvx::os::linux_source
