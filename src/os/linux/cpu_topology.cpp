// SPDX-License-Identifier: MIT
// The processor topology below sys/devices/system/cpu: which CPUs are online, how they group into
// packages and cores, the unified caches, the nominal clock (from cpufreq, the brand text or
// cpuinfo), and the performance levels of a hybrid processor.
#include <algorithm>
#include <charconv>
#include <cmath>
#include <functional>
#include <initializer_list>
#include <iterator>
#include <map>
#include <mutex>
#include <set>
#include <string>
#include <string_view>
#include <utility>

#include "foundation/text_scan.h"
#include "os/diagnostics.h"
#include "os/linux/linux_kernel_values.h"

namespace tvx::os::linux_source {

namespace {

constexpr std::string_view kCpuFolder = "sys/devices/system/cpu/";

// Above any machine's CPU count; keeps a hostile range such as "0-4000000000" from allocating.
constexpr unsigned kMostCpus = 1u << 16;

std::optional<unsigned> parseNumber(std::string_view text) {
  const auto value = tvx::wholeNumber<unsigned>(text);
  if (!value || *value >= kMostCpus) return std::nullopt;
  return value;
}

std::string cpuPath(unsigned cpu, std::string_view attribute) {
  return std::string(kCpuFolder) + "cpu" + std::to_string(cpu) + "/" + std::string(attribute);
}

std::optional<int64_t> integerAttribute(const SysfsTree& tree, const std::string& path) {
  auto line = tree.readLine(path);
  return line ? tvx::wholeNumber<int64_t>(*line) : std::nullopt;
}

// Counts the groups of online CPUs (packages, cores) from the CPU lists sysfs keeps per group:
// one read per group instead of one per CPU. Absent when a list is missing or does not hold its
// own CPU, so that the caller can count by ids instead.
std::optional<int64_t> groupsByLists(const SysfsTree& tree, const std::vector<unsigned>& cpus,
                                     std::initializer_list<std::string_view> listAttributes) {
  std::set<unsigned> pending(cpus.begin(), cpus.end());
  int64_t groups = 0;
  while (!pending.empty()) {
    const unsigned cpu = *pending.begin();
    std::optional<CpuList> members;
    for (std::string_view attribute : listAttributes) {
      auto text = tree.read(cpuPath(cpu, attribute));
      if (text && (members = parseCpuList(*text))) break;
    }
    if (!members || !members->contains(cpu)) return std::nullopt;
    for (auto [first, last] : members->ranges()) pending.erase(pending.lower_bound(first), pending.upper_bound(last));
    ++groups;
  }
  return groups;
}

template <class Key>
std::optional<int64_t> distinctOverCpus(const SysfsTree& tree, const std::vector<unsigned>& cpus,
                                        std::optional<Key> (*keyOf)(const SysfsTree&, unsigned)) {
  std::set<Key> keys;
  for (unsigned cpu : cpus) {
    auto key = keyOf(tree, cpu);
    if (!key) return std::nullopt;
    keys.insert(*key);
  }
  return static_cast<int64_t>(keys.size());
}

std::optional<int64_t> packageOf(const SysfsTree& tree, unsigned cpu) {
  return integerAttribute(tree, cpuPath(cpu, "topology/physical_package_id"));
}

// core_id is unique within a package only (Documentation/admin-guide/cputopology.rst).
std::optional<std::pair<int64_t, int64_t>> coreOf(const SysfsTree& tree, unsigned cpu) {
  auto package = packageOf(tree, cpu);
  auto core = integerAttribute(tree, cpuPath(cpu, "topology/core_id"));
  if (!package || !core) return std::nullopt;
  return std::pair{*package, *core};
}

// Groups of the CPUs by their lists where sysfs has them, else by the key of each CPU.
template <class Key>
std::optional<int64_t> countGroups(const SysfsTree& tree, const std::optional<std::vector<unsigned>>& cpus,
                                   std::initializer_list<std::string_view> listAttributes,
                                   std::optional<Key> (*keyOf)(const SysfsTree&, unsigned)) {
  if (!cpus || cpus->empty()) return std::nullopt;
  if (auto groups = groupsByLists(tree, *cpus, listAttributes)) return groups;
  return distinctOverCpus(tree, *cpus, keyOf);
}

std::optional<int64_t> coresAmong(const SysfsTree& tree, const std::optional<std::vector<unsigned>>& cpus) {
  return countGroups(tree, cpus, {"topology/core_cpus_list", "topology/thread_siblings_list"}, &coreOf);
}

// A clock above 100 GHz, in kilohertz, is no clock but a garbled file.
constexpr int64_t kMostKilohertz = 100'000'000;

std::vector<int64_t> kilohertzList(const std::optional<std::string>& text) {
  std::vector<int64_t> values;
  if (!text) return values;
  for (auto item : tvx::tokens(*text, tvx::kBlanksAndLineEnds))
    if (auto value = tvx::wholeNumber<int64_t>(item); value && *value > 0 && *value <= kMostKilohertz)
      values.push_back(*value);
  return values;
}

// Kilohertz of the highest P-state of the policy that is no boost state; absent without a list.
std::optional<int64_t> highestNonBoostState(const SysfsTree& tree, std::string_view cpufreq) {
  std::vector<int64_t> states = kilohertzList(tree.readAttribute(cpufreq, "scaling_available_frequencies"));
  const std::vector<int64_t> boost = kilohertzList(tree.readAttribute(cpufreq, "scaling_boost_frequencies"));
  std::erase_if(states, [&](int64_t state) { return std::find(boost.begin(), boost.end(), state) != boost.end(); });
  if (states.empty()) return std::nullopt;
  std::sort(states.begin(), states.end(), std::greater<>());
  if (states.size() > 1 && states[0] - states[1] == 1000) return states[1];
  return states[0];
}

// Documentation/ABI/testing/sysfs-devices-system-cpu: cache/indexN/ holds one cache each, with
// its "level", "type" (Data, Instruction or Unified) and "size". sparc64 kernels have no cache
// folders but an "l2_cache_size" in bytes per CPU (arch/sparc/kernel/sysfs.c).
std::optional<int64_t> unifiedCacheBytesOf(const SysfsTree& tree, unsigned cpu, int level) {
  if (auto cacheDir = tree.resolve(cpuPath(cpu, "cache"))) {
    for (const std::string& index : tree.list(*cacheDir)) {
      if (index.rfind("index", 0) != 0) continue;
      const std::string folder = joinPath(*cacheDir, index) + "/";
      if (integerAttribute(tree, folder + "level") != level || tree.readLine(folder + "type") != "Unified") continue;
      auto size = tree.readLine(folder + "size");
      return size ? parseCacheSize(*size) : std::nullopt;
    }
    noteLook(tree.shownPath(*cacheDir) + "/index*", "no unified cache of level " + std::to_string(level));
    return std::nullopt;
  }
  if (level != 2) return std::nullopt;
  auto bytes = integerAttribute(tree, cpuPath(cpu, "l2_cache_size"));
  if (!bytes || *bytes <= 0) return std::nullopt;
  return bytes;
}

std::optional<unsigned> firstOnlineCpu(const CpuTopology& topology) {
  const auto& cpus = topology.onlineCpus();
  if (!cpus || cpus->empty()) return std::nullopt;
  return cpus->front();
}

}  // namespace

// Documentation/ABI/testing/sysfs-devices-system-cpu: a cache's "size" is a number with a unit
// suffix; s390's cpuinfo writes its "size=" the same way (arch/s390/kernel/cache.c).
std::optional<int64_t> parseCacheSize(std::string_view text) {
  int64_t unit = 1;
  if (!text.empty() && (text.back() == 'K' || text.back() == 'M' || text.back() == 'G')) {
    unit = text.back() == 'K' ? int64_t{1} << 10 : text.back() == 'M' ? int64_t{1} << 20 : int64_t{1} << 30;
    text.remove_suffix(1);
  }
  auto value = tvx::wholeNumber<int64_t>(text);
  if (!value || *value < 0 || *value > (int64_t{1} << 40)) return std::nullopt;
  return *value * unit;
}

CpuList::CpuList(std::vector<Range> ranges) {
  std::sort(ranges.begin(), ranges.end());
  for (const Range& range : ranges) {
    if (!ranges_.empty() && range.first <= ranges_.back().second + 1)
      ranges_.back().second = std::max(ranges_.back().second, range.second);
    else
      ranges_.push_back(range);
  }
}

bool CpuList::contains(unsigned cpu) const {
  auto after = std::upper_bound(ranges_.begin(), ranges_.end(), cpu,
                                [](unsigned c, const Range& range) { return c < range.first; });
  return after != ranges_.begin() && cpu <= std::prev(after)->second;
}

size_t CpuList::count() const {
  size_t cpus = 0;
  for (auto [first, last] : ranges_) cpus += size_t{last} - first + 1;
  return cpus;
}

std::vector<unsigned> CpuList::among(const std::vector<unsigned>& cpus) const {
  std::vector<unsigned> named;
  std::copy_if(cpus.begin(), cpus.end(), std::back_inserter(named), [this](unsigned cpu) { return contains(cpu); });
  return named;
}

std::optional<CpuList> parseCpuList(std::string_view text) {
  text = tvx::trimEnd(text, "\n ");
  std::vector<CpuList::Range> ranges;
  if (text.empty()) return CpuList(std::move(ranges));
  for (std::string_view item : tvx::split(text, ",")) {
    const size_t dash = item.find('-');
    auto first = parseNumber(item.substr(0, dash));
    auto last = dash == std::string_view::npos ? first : parseNumber(item.substr(dash + 1));
    if (!first || !last || *last < *first) return std::nullopt;
    ranges.emplace_back(*first, *last);
  }
  return CpuList(std::move(ranges));
}

// Documentation/ABI/testing/sysfs-devices-system-cpu: "online" lists the CPUs that are online and
// being scheduled, "present" those the machine has and "possible" those it could have, all in the
// CPU list format; cpuN/online is 1 or 0 for a CPU that can be taken offline (the boot CPU often
// cannot, and has no such file). A capture or an old kernel may lack the lists, and then the cpuN
// folders themselves tell the CPUs.
std::optional<std::vector<unsigned>> onlineCpus(const SysfsTree& tree) {
  auto cpuFolder = tree.resolve(kCpuFolder);
  if (!cpuFolder) return std::nullopt;
  std::vector<unsigned> folders;
  for (const std::string& name : tree.list(*cpuFolder))
    if (auto cpu = name.starts_with("cpu") ? parseNumber(std::string_view(name).substr(3)) : std::nullopt)
      if (tree.resolveBelow(*cpuFolder, name)) folders.push_back(*cpu);
  std::sort(folders.begin(), folders.end());
  if (auto text = tree.readAttribute(*cpuFolder, "online")) {
    auto listed = parseCpuList(*text);
    if (!listed) return std::nullopt;
    return listed->among(folders);
  }
  std::optional<CpuList> candidates;
  for (std::string_view list : {"present", "possible"})
    if (auto text = tree.readAttribute(*cpuFolder, list); text && (candidates = parseCpuList(*text))) break;
  // "possible" names CPUs that were never plugged in: only those with a folder count, and of
  // those only the ones not taken offline.
  std::vector<unsigned> online;
  for (unsigned cpu : candidates ? candidates->among(folders) : folders)
    if (attributeText(tree.readBelow(*cpuFolder, "cpu" + std::to_string(cpu) + "/online")) != "0")
      online.push_back(cpu);
  if (online.empty()) return std::nullopt;
  return online;
}

// Documentation/admin-guide/cputopology.rst: package_cpus_list and core_cpus_list are the newer
// names of core_siblings_list and thread_siblings_list, which older kernels alone have.
std::optional<int64_t> packageCount(const CpuTopology& topology) {
  return countGroups(topology.tree(), topology.onlineCpus(),
                     {"topology/package_cpus_list", "topology/core_siblings_list"}, &packageOf);
}

// The first online CPU's cache of that level; where it has none (a capture that lost its folder,
// a core whose cache sysfs does not describe), the first online CPU's that has one, and where
// no CPU's folder describes it, the cache cpuinfo names: lscpu reads s390's shared caches there.
std::optional<int64_t> unifiedCacheBytes(const CpuTopology& topology, int level) {
  const auto& cpus = topology.onlineCpus();
  if (!cpus) return std::nullopt;
  for (unsigned cpu : *cpus)
    if (auto bytes = unifiedCacheBytesOf(topology.tree(), cpu, level)) return bytes;
  const CpuInfo& cpuinfo = topology.cpuInfo();
  if (auto named = cpuinfo.unifiedCaches.find(level); named != cpuinfo.unifiedCaches.end()) return named->second;
  return std::nullopt;
}

// cpufreq gives kilohertz (Documentation/admin-guide/pm/cpufreq.rst). hw.cpufrequency is the
// nominal clock, which cpufreq's maximum is not (that is the turbo clock) and cpuinfo's "cpu MHz"
// is not either (the clock of the moment on most kernels). In order:
// - base_frequency, intel_pstate's nominal clock (Documentation/admin-guide/pm/intel_pstate.rst);
// - amd_pstate_nominal_freq, amd-pstate's (Documentation/admin-guide/pm/amd-pstate.rst), and
//   cpuinfo_nominal_freq, powernv's "highest non-turbo frequency";
// - the clock the brand names, the rated clock of x86 parts;
// - the highest P-state that is no boost state: scaling_available_frequencies less those of
//   scaling_boost_frequencies, and less the "turbo P-state" ACPI tables list 1 MHz above the
//   highest non-turbo one (intel_pstate.rst, "Turbo P-states Support"); without the list, the
//   maximum of a policy whose boost is off, which is then the highest non-boost clock;
// - the clock proc/cpuinfo states.
std::optional<int64_t> frequencyHertz(const CpuTopology& topology) {
  const SysfsTree& tree = topology.tree();
  auto cpu = firstOnlineCpu(topology);
  std::optional<std::string> cpufreq = cpu ? tree.resolve(cpuPath(*cpu, "cpufreq")) : std::nullopt;
  auto kilohertz = [&](std::string_view attribute) -> std::optional<int64_t> {
    if (!cpufreq) return std::nullopt;
    auto value = decimalAttribute(tree, *cpufreq, attribute);
    if (!value || *value <= 0 || *value > kMostKilohertz) return std::nullopt;
    return value;
  };
  for (std::string_view attribute : {"base_frequency", "amd_pstate_nominal_freq", "cpuinfo_nominal_freq"})
    if (auto value = kilohertz(attribute)) return *value * 1000;

  const CpuInfo& cpuinfo = topology.cpuInfo();
  if (cpuinfo.brand)
    if (auto hertz = brandClockHertz(*cpuinfo.brand)) return hertz;

  if (cpufreq) {
    if (auto states = highestNonBoostState(tree, *cpufreq)) return *states * 1000;
    if (attributeText(tree.readAttribute(*cpufreq, "boost")) == "0")
      if (auto maximum = kilohertz("cpuinfo_max_freq")) return *maximum * 1000;
  }

  if (!cpuinfo.megahertz) return std::nullopt;
  return static_cast<int64_t>(std::llround(*cpuinfo.megahertz * 1e6));
}

// ---- Hybrid processors ----------------------------------------------------------------------
// A Mac names its kinds of cores hw.nperflevels and hw.perflevelN.*; this source answers the same
// names from what the kernel tells of the kinds, so that one query reads both.

namespace {

// Groups the online CPUs by a per-CPU figure, the highest figure first; absent when a CPU lacks it.
std::optional<std::vector<PerformanceLevel>> levelsByFigure(const SysfsTree& tree, const std::vector<unsigned>& cpus,
                                                            std::string_view attribute) {
  std::map<int64_t, std::vector<unsigned>, std::greater<>> byFigure;
  for (unsigned cpu : cpus) {
    auto figure = integerAttribute(tree, cpuPath(cpu, attribute));
    if (!figure) return std::nullopt;
    byFigure[*figure].push_back(cpu);
  }
  std::vector<PerformanceLevel> levels;
  levels.reserve(byFigure.size());
  for (auto& [figure, members] : byFigure) levels.push_back({std::nullopt, std::move(members)});
  return levels;
}

// The online CPUs of a CPU list file; absent when the file is missing or holds no online CPU.
std::optional<std::vector<unsigned>> onlineMembers(const SysfsTree& tree, std::string_view listPath,
                                                   const std::vector<unsigned>& online) {
  auto text = tree.read(listPath);
  auto listed = text ? parseCpuList(*text) : std::nullopt;
  if (!listed) return std::nullopt;
  std::vector<unsigned> members = listed->among(online);
  if (members.empty()) return std::nullopt;
  return members;
}

// "hw.perflevelN.field" as (N, field); absent for any other name.
std::optional<std::pair<size_t, std::string_view>> splitLevelName(std::string_view name) {
  constexpr std::string_view kPrefix = "hw.perflevel";
  if (!name.starts_with(kPrefix)) return std::nullopt;
  name.remove_prefix(kPrefix.size());
  size_t level = 0;
  auto [end, ec] = std::from_chars(name.data(), name.data() + name.size(), level);
  if (ec != std::errc{} || end == name.data() || end == name.data() + name.size() || *end != '.') return std::nullopt;
  return std::pair{level, name.substr(static_cast<size_t>(end - name.data()) + 1)};
}

}  // namespace

// The kinds, by the first source that tells them apart:
// - Intel hybrid parts register one PMU per core type, each listing its CPUs
//   (Documentation/ABI/testing/sysfs-bus-event_source-devices: cpu_core and cpu_atom "cpus");
// - ARM big.LITTLE and DynamIQ boards give each CPU a cpu_capacity, the big cores the larger
//   (Documentation/ABI/testing/sysfs-devices-system-cpu);
// - otherwise the nominal clock of cpufreq's base_frequency, which differs between Intel's core
//   types (a capture without the PMU folders keeps it), while favoured cores of one type share it.
// A machine whose CPUs are all alike has one level.
std::optional<std::vector<PerformanceLevel>> performanceLevels(const SysfsTree& tree,
                                                               const std::vector<unsigned>& online) {
  if (online.empty()) return std::nullopt;
  auto performance = onlineMembers(tree, "sys/devices/cpu_core/cpus", online);
  auto efficiency = onlineMembers(tree, "sys/devices/cpu_atom/cpus", online);
  if (performance && efficiency)
    return std::vector<PerformanceLevel>{{"Performance", std::move(*performance)},
                                         {"Efficiency", std::move(*efficiency)}};
  for (std::string_view attribute : {"cpu_capacity", "cpufreq/base_frequency"})
    if (auto levels = levelsByFigure(tree, online, attribute); levels && levels->size() > 1) return levels;
  return std::vector<PerformanceLevel>{{std::nullopt, online}};
}

template <class T, class Make>
const T& CpuTopology::worked(Worked<T>& slot, Make make) {
  bool made = false;
  std::call_once(slot.once, [&] {
    LookTrail trail;
    slot.value = make();
    slot.looks = trail.looks();
    made = true;
  });
  // The working's own looks went to the caller's trail as they were noted.
  if (!made)
    for (const auto& look : slot.looks) noteLook(look);
  return slot.value;
}

const std::optional<std::vector<unsigned>>& CpuTopology::onlineCpus() const {
  return worked(online_, [&] { return linux_source::onlineCpus(tree_); });
}

const std::optional<std::vector<PerformanceLevel>>& CpuTopology::performanceLevels() const {
  return worked(levels_, [&]() -> std::optional<std::vector<PerformanceLevel>> {
    const auto& online = onlineCpus();
    if (!online) return std::nullopt;
    return linux_source::performanceLevels(tree_, *online);
  });
}

const std::optional<int64_t>& CpuTopology::coreCount() const {
  return worked(cores_, [&] { return coresAmong(tree_, onlineCpus()); });
}

const CpuInfo& CpuTopology::cpuInfo() const {
  return worked(cpuInfo_, [&] { return readCpuInfo(tree_); });
}

std::optional<std::variant<int64_t, std::string>> performanceLevelValue(const CpuTopology& topology,
                                                                        std::string_view name) {
  const SysfsTree& tree = topology.tree();
  const bool count = name == "hw.nperflevels";
  auto field = count ? std::nullopt : splitLevelName(name);
  if (!count && !field) return std::nullopt;
  const auto& levels = topology.performanceLevels();
  if (!levels) return std::nullopt;
  if (count) return static_cast<int64_t>(levels->size());
  const auto [index, attribute] = *field;
  if (index >= levels->size()) return std::nullopt;
  const PerformanceLevel& level = (*levels)[index];
  if (attribute == "logicalcpu") return static_cast<int64_t>(level.cpus.size());
  if (attribute == "physicalcpu") {
    // A machine whose cores are all alike has its one level's cores counted already.
    auto cores = level.cpus == topology.onlineCpus() ? topology.coreCount() : coresAmong(tree, level.cpus);
    if (cores) return *cores;
    return std::nullopt;
  }
  if (attribute == "l2cachesize") {
    if (auto bytes = unifiedCacheBytesOf(tree, level.cpus.front(), 2)) return *bytes;
    return std::nullopt;
  }
  if (attribute == "name" && level.name) return *level.name;
  return std::nullopt;
}

}  // namespace tvx::os::linux_source
