// SPDX-License-Identifier: MIT
// Named kernel values and virtual-memory statistics of the live Linux machine, and the procfs and
// CPU-topology readers behind them. Every value is read below a root folder; a name the machine
// cannot answer behaves as an unknown name.
#pragma once

#include <cstdint>
#include <filesystem>
#include <map>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <variant>
#include <vector>

#include "os/kernel_values.h"
#include "os/linux/sysfs_tree.h"
#include "os/vm_statistics.h"

namespace tvx::os::linux_source {

// The page counters of proc/meminfo.
//
// Linux has no wired counter; wired is the memory that can neither be paged out nor reclaimed:
// Unevictable (mlocked and ramfs pages) plus the kernel's unreclaimable slab, stacks and page
// tables. Free is MemFree, active and inactive the kernel's Active and Inactive lists. Counters
// that Linux has no equivalent for are 0.
class LinuxVMStatistics : public VMStatistics {
 public:
  explicit LinuxVMStatistics(std::filesystem::path root) : tree_(std::move(root)) {}
  Reading read() override;

 private:
  SysfsTree tree_;
};

// The procfs parsers take a file's text, not its path, so that tests feed them inline text.

// Each line of a procfs "name : value" file with a colon, as name and value with the blanks
// around both trimmed; lines without a colon (the blank lines between processors) are left out.
// The views point into `text`.
[[nodiscard]] std::vector<std::pair<std::string_view, std::string_view>> fieldLines(std::string_view text);

// What proc/cpuinfo tells that sysfs does not, from each architecture's own lines (the first
// processor's answer): the vendor and brand texts, the clock cpuinfo states and the Mach CPU type
// of the architecture. What the architecture does not write is absent: POWER and sparc name no
// vendor, and s390, sparc, RISC-V and ia64 have no Mach CPU type.
struct CpuInfo {
  std::optional<std::string> vendor;  // x86 "vendor_id", ARM's implementer, RISC-V "mvendorid"
  std::optional<std::string> brand;   // x86 "model name", ARM's part, POWER/sparc "cpu", RISC-V "uarch"
  std::optional<double> megahertz;    // "cpu MHz", POWER "clock", s390 "cpu MHz static"
  std::optional<int32_t> machType;    // 7 x86, 18 PowerPC, 12 ARM, 0x0100000C arm64
  // Bytes of each unified cache by level, from s390's "cacheN" lines: its sysfs describes the
  // first two levels only, and cpuinfo alone names the shared L3 and L4.
  std::map<int, int64_t> unifiedCaches;
};
[[nodiscard]] CpuInfo parseCpuInfo(std::string_view text);
// Whether the text said what the processor is (a first record of an old ARM kernel's cpuinfo
// holds only the BogoMIPS; the identity follows all the processors).
[[nodiscard]] bool hasProcessorIdentity(const CpuInfo& info);

// The names of an ARM core's implementer and part codes (MIDR's fields, cpuinfo's "CPU
// implementer" and "CPU part"): absent for an implementer the table does not know; the part
// absent when the implementer is known but the part is not.
struct ArmCoreNames {
  std::optional<std::string_view> implementer;
  std::optional<std::string_view> part;
};
[[nodiscard]] std::optional<ArmCoreNames> armCoreNames(uint32_t implementer, uint32_t part);

// A cache size as sysfs and s390's cpuinfo write it: a number with a unit suffix, "512K",
// "32768K" or "8M"; absent for anything else.
[[nodiscard]] std::optional<int64_t> parseCacheSize(std::string_view text);

// Hertz of the clock a brand text names: "... @ 2.27GHz", or "2.60GHz" as its last word (older
// brands have no "@"); absent when it names none.
[[nodiscard]] std::optional<int64_t> brandClockHertz(std::string_view brand);

// Each "Name: N kB" line of proc/meminfo as Name -> N * 1024 bytes; lines in another form are left
// out.
[[nodiscard]] std::map<std::string, uint64_t, std::less<>> parseMeminfo(std::string_view text);

// The counters of meminfo text, in pages of `pageSize` bytes; absent when a figure is missing.
[[nodiscard]] std::optional<vm_statistics_data_t> countersFromMeminfo(std::string_view text, uint64_t pageSize);

// The processor figures of sysfs. Each is absent when the tree does not tell it.

// A list in the CPU list format of sysfs ("0-3,8,10-11"), kept as its ranges, in order and merged
// where they meet, so that what it costs follows the length of its text and not the count of CPUs
// it names ("0-65535" thousands of times over is one range).
class CpuList {
 public:
  using Range = std::pair<unsigned, unsigned>;  // first and last CPU

  explicit CpuList(std::vector<Range> ranges);
  [[nodiscard]] bool contains(unsigned cpu) const;
  // How many CPUs the list names.
  [[nodiscard]] size_t count() const;
  // The CPUs of an ascending list that this list names, in that order.
  [[nodiscard]] std::vector<unsigned> among(const std::vector<unsigned>& cpus) const;
  [[nodiscard]] const std::vector<Range>& ranges() const { return ranges_; }

 private:
  std::vector<Range> ranges_;
};
// Absent when the text is not such a list.
[[nodiscard]] std::optional<CpuList> parseCpuList(std::string_view text);

// The online CPUs, ascending: those the lists name that have a cpuN folder, so that a list
// naming more CPUs than the tree holds counts only those it holds.
[[nodiscard]] std::optional<std::vector<unsigned>> onlineCpus(const SysfsTree& tree);

// The first processor's identity from proc/cpuinfo: its first record, or the whole file where
// that record does not tell (reading every record costs time on a large machine, as the kernel
// measures each processor's clock when its record is read).
[[nodiscard]] CpuInfo readCpuInfo(const SysfsTree& tree);

// One kind of core of the online CPUs, the fastest kind first. The name is the kernel's where it
// names the kind (Intel's P-cores and E-cores), else absent.
struct PerformanceLevel {
  std::optional<std::string> name;
  std::vector<unsigned> cpus;
};
[[nodiscard]] std::optional<std::vector<PerformanceLevel>> performanceLevels(const SysfsTree& tree,
                                                                             const std::vector<unsigned>& online);

// What the processor's figures share, worked out on first use and kept for the tree's lifetime:
// the online CPUs, their kinds, their cores and proc/cpuinfo's identity. Each figure would
// otherwise walk the CPUs again, and a report asks for a dozen figures. The looks the working
// noted are noted again at each later use, as a remembering tree does for its reads.
class CpuTopology {
 public:
  explicit CpuTopology(SysfsTree tree) : tree_(std::move(tree)) {}
  [[nodiscard]] const SysfsTree& tree() const { return tree_; }
  [[nodiscard]] const std::optional<std::vector<unsigned>>& onlineCpus() const;
  [[nodiscard]] const std::optional<std::vector<PerformanceLevel>>& performanceLevels() const;
  // The cores of the online CPUs: from the per-core CPU lists, else as distinct (package, core)
  // pairs.
  [[nodiscard]] const std::optional<int64_t>& coreCount() const;
  [[nodiscard]] const CpuInfo& cpuInfo() const;

 private:
  template <class T>
  struct Worked {
    std::once_flag once;
    T value;
    std::vector<std::string> looks;
  };
  template <class T, class Make>
  static const T& worked(Worked<T>& slot, Make make);

  SysfsTree tree_;
  mutable Worked<std::optional<std::vector<unsigned>>> online_;
  mutable Worked<std::optional<std::vector<PerformanceLevel>>> levels_;
  mutable Worked<std::optional<int64_t>> cores_;
  mutable Worked<CpuInfo> cpuInfo_;
};

// The packages of the online CPUs: from the CPU lists sysfs keeps per package, else as the
// distinct physical package ids.
[[nodiscard]] std::optional<int64_t> packageCount(const CpuTopology& topology);
// Bytes of the unified cache of that level of the first online CPU that has one; where sysfs
// describes none, the one cpuinfo names (s390's L3 and L4).
[[nodiscard]] std::optional<int64_t> unifiedCacheBytes(const CpuTopology& topology, int level);
// Hertz of the nominal clock: the first online CPU's cpufreq base frequency, else the nominal
// frequency its driver publishes (amd-pstate, powernv), else the clock the brand names, else its
// highest P-state that is no boost state, else the clock proc/cpuinfo states.
[[nodiscard]] std::optional<int64_t> frequencyHertz(const CpuTopology& topology);
// The Mac's names for the levels: "hw.nperflevels", and "hw.perflevelN." with "physicalcpu",
// "logicalcpu", "l2cachesize" (bytes of the level's first CPU's L2) and "name". Absent for any
// other name and for a value the tree does not tell.
[[nodiscard]] std::optional<std::variant<int64_t, std::string>> performanceLevelValue(const CpuTopology& topology,
                                                                                      std::string_view name);

// The processor's figures (topology, caches, clock, identity) come from files that stay as they
// are while the source is in use, and many figures share them: they are read through a tree that
// reads each file once for the source's lifetime, so a report of every figure opens each file
// once, and the topology they share is worked out once. A new source (useThisMachine,
// useLinuxRoot) reads them afresh. The other figures (memory size, model) are read anew at each
// request.
class LinuxKernelValues : public KernelValues {
 public:
  explicit LinuxKernelValues(const std::filesystem::path& root)
      : tree_(root), processor_(SysfsTree(root, SysfsTree::Reads::Remembered)) {}
  int read(std::string_view name, void* buffer, size_t* size) override;

 private:
  SysfsTree tree_;
  CpuTopology processor_;
};

}  // namespace tvx::os::linux_source
