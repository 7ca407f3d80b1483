// SPDX-License-Identifier: MIT
// The procfs text files the Linux source reads, proc/cpuinfo and proc/meminfo, both made of
// "name : value" lines: reading cpuinfo (what its lines mean on each architecture is
// cpu_identity.cpp's subject), parsing meminfo and the page counters made from it.
#include <unistd.h>

#include <algorithm>
#include <limits>
#include <utility>

#include "foundation/text_scan.h"
#include "os/linux/linux_kernel_values.h"

namespace tvx::os::linux_source {

namespace {

constexpr kern_return_t kFailure = 5;

natural_t pages(uint64_t bytes, uint64_t pageSize) {
  return static_cast<natural_t>(std::min<uint64_t>(bytes / pageSize, std::numeric_limits<natural_t>::max()));
}

}  // namespace

std::vector<std::pair<std::string_view, std::string_view>> fieldLines(std::string_view text) {
  std::vector<std::pair<std::string_view, std::string_view>> fields;
  while (!text.empty()) {
    const size_t end = text.find('\n');
    const std::string_view line = text.substr(0, end);
    text.remove_prefix(end == std::string_view::npos ? text.size() : end + 1);
    const size_t colon = line.find(':');
    if (colon == std::string_view::npos) continue;
    fields.emplace_back(tvx::trim(line.substr(0, colon), tvx::kBlanksAndCarriageReturn),
                        tvx::trim(line.substr(colon + 1), tvx::kBlanksAndCarriageReturn));
  }
  return fields;
}

CpuInfo readCpuInfo(const SysfsTree& tree) {
  auto first = tree.readFirstRecord("proc/cpuinfo");
  if (!first) return {};
  CpuInfo info = parseCpuInfo(*first);
  if (hasProcessorIdentity(info)) return info;
  auto whole = tree.read("proc/cpuinfo");
  if (!whole || whole->size() == first->size()) return info;
  CpuInfo fromWhole = parseCpuInfo(*whole);
  // The first record's clock stays the first processor's.
  if (info.megahertz) fromWhole.megahertz = info.megahertz;
  return fromWhole;
}

std::map<std::string, uint64_t, std::less<>> parseMeminfo(std::string_view text) {
  std::map<std::string, uint64_t, std::less<>> figures;
  constexpr std::string_view kUnit = " kB";
  for (const auto& [name, value] : fieldLines(text)) {
    if (!value.ends_with(kUnit)) continue;
    const auto kib = tvx::wholeNumber<uint64_t>(value.substr(0, value.size() - kUnit.size()));
    if (!kib || *kib > std::numeric_limits<uint64_t>::max() / 1024) continue;
    figures.emplace(name, *kib * 1024);
  }
  return figures;
}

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
  for (std::string_view name : {"Unevictable", "SUnreclaim", "KernelStack", "PageTables"})
    wired += figure(name).value_or(0);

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
