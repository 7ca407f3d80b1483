// SPDX-License-Identifier: MIT
// The processor topology of sysfs: CPU lists, the groups of online CPUs the kernel values count,
// and the clock's fallbacks, read from small trees made for each row.
#include <gtest/gtest.h>

#include <cstdint>
#include <filesystem>
#include <initializer_list>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "fixture_variant.h"
#include "kernel_value_reading.h"
#include "os/linux/linux_kernel_values.h"
#include "os/source.h"
#include "support/linux_capture.h"
#include "support/row_name.h"
#include "support/scoped_source.h"
#include "support/temp_tree.h"

namespace tvx::os::testing {
namespace {

using linux_source::parseCpuList;
using tvx::testing::PrintTo;

using Ranges = std::vector<linux_source::CpuList::Range>;

struct CpuListRow {
  const char* name;
  std::string text;
  std::optional<Ranges> expected;
};

// Ranges and single CPUs, in any order, give the sorted ranges, merged where they meet; anything
// else is refused. A list of the same wide range thousands of times over is one range.
std::string repeated(const std::string& item, size_t times) {
  std::string text;
  for (size_t i = 0; i < times; ++i) text += (i ? "," : "") + item;
  return text;
}

const CpuListRow kCpuListRows[] = {
    {"Range", "0-3\n", Ranges{{0, 3}}},
    {"RangesAndSingles", "0-1,4,6-7", Ranges{{0, 1}, {4, 4}, {6, 7}}},
    {"UnorderedOverlapping", "4,0-2,1,3", Ranges{{0, 4}}},
    {"Empty", "\n", Ranges{}},
    {"BackwardsRange", "3-1", std::nullopt},
    {"NotANumber", "0-x", std::nullopt},
    {"DanglingComma", "0,", std::nullopt},
    {"Negative", "-1", std::nullopt},
    {"HugeRangeRefused", "0-4000000000", std::nullopt},
    {"WideRangeOverAndOver", repeated("0-65535", 8192), Ranges{{0, 65535}}},
};

class CpuList : public ::testing::TestWithParam<CpuListRow> {};

TEST_P(CpuList, Parses) {
  auto list = parseCpuList(GetParam().text);
  ASSERT_EQ(list.has_value(), GetParam().expected.has_value());
  if (list) {
    EXPECT_EQ(list->ranges(), *GetParam().expected);
  }
}

INSTANTIATE_TEST_SUITE_P(Texts, CpuList, ::testing::ValuesIn(kCpuListRows), tvx::testing::RowName());

using Files = tvx::testing::TempTree::Files;

// hw.cpufrequency is the nominal clock: cpufreq's base frequency, the nominal one amd-pstate or
// powernv publish, the clock the brand names, the highest P-state that is no boost state, and only
// then cpuinfo's clock of the moment. The turbo maximum is no answer while boost is on.
struct FrequencyRow {
  const char* name;
  Files files;
  Expected expected;
};

const std::pair<std::string, std::string> kOneCpuOnline{"sys/devices/system/cpu/online", "0\n"};

std::pair<std::string, std::string> cpufreq(const char* attribute, const char* text) {
  return {std::string("sys/devices/system/cpu/cpu0/cpufreq/") + attribute, text};
}

const std::pair<std::string, std::string> kMomentaryClock{"proc/cpuinfo", "processor\t: 0\ncpu MHz\t\t: 800.000\n"};
const std::pair<std::string, std::string> kRatedBrand{
    "proc/cpuinfo", "processor\t: 0\nmodel name\t: Intel(R) Xeon(R) Silver 4108 CPU @ 1.80GHz\ncpu MHz\t\t: 800.000\n"};

const FrequencyRow kFrequencyRows[] = {
    {"BaseFrequencyBeforeTheBrand",
     {kOneCpuOnline, kRatedBrand, cpufreq("base_frequency", "2100000\n"), cpufreq("cpuinfo_max_freq", "3000000\n")},
     int64_t{2100000000}},
    {"AmdPstateNominal",
     {kOneCpuOnline, kMomentaryClock, cpufreq("amd_pstate_nominal_freq", "2900000\n"),
      cpufreq("cpuinfo_max_freq", "4500000\n")},
     int64_t{2900000000}},
    {"PowernvNominal", {kOneCpuOnline, cpufreq("cpuinfo_nominal_freq", "3425000\n")}, int64_t{3425000000}},
    {"BrandBeforeTheMaximumAndTheMoment",
     {kOneCpuOnline, kRatedBrand, cpufreq("cpuinfo_max_freq", "3000000\n")},
     int64_t{1800000000}},
    {"HighestStateLessTheTurboState",
     {kOneCpuOnline, kMomentaryClock, cpufreq("scaling_available_frequencies", "2301000 2300000 1600000 800000\n"),
      cpufreq("cpuinfo_max_freq", "2301000\n")},
     int64_t{2300000000}},
    {"HighestStateLessTheBoostStates",
     {kOneCpuOnline, kMomentaryClock, cpufreq("scaling_available_frequencies", "1400000 2000000 2600000\n"),
      cpufreq("scaling_boost_frequencies", "2600000\n")},
     int64_t{2000000000}},
    {"MaximumWithBoostOff",
     {kOneCpuOnline, kMomentaryClock, cpufreq("boost", "0\n"), cpufreq("cpuinfo_max_freq", "2200000\n")},
     int64_t{2200000000}},
    {"MaximumWithBoostOnIsNoNominalClock",
     {kOneCpuOnline, kMomentaryClock, cpufreq("cpuinfo_max_freq", "3900000\n")},
     int64_t{800000000}},
    {"CpuinfoMegahertz",
     {kOneCpuOnline, {"proc/cpuinfo", "processor\t: 0\ncpu MHz\t\t: 2445.406\n"}},
     int64_t{2445406000}},
    {"ZeroBaseFallsThrough",
     {kOneCpuOnline, cpufreq("base_frequency", "0\n"), {"proc/cpuinfo", "cpu MHz\t: 1000.000\n"}},
     int64_t{1000000000}},
    {"GarbageMegahertzIsUnknown", {kOneCpuOnline, {"proc/cpuinfo", "cpu MHz\t: fast\n"}}, Unknown{}},
};

class LinuxFrequency : public ::testing::TestWithParam<FrequencyRow> {};

TEST_P(LinuxFrequency, FallsBackInOrder) {
  tvx::testing::TempTree tree(GetParam().files);
  tvx::testing::ScopedSource guard(makeLiveSource(tree.root()));
  EXPECT_EQ(readValue("hw.cpufrequency", GetParam().expected), GetParam().expected);
}

INSTANTIATE_TEST_SUITE_P(Trees, LinuxFrequency, ::testing::ValuesIn(kFrequencyRows), tvx::testing::RowName());

// Packages and cores come from the per-group CPU lists where they hold their own CPU, else from
// the ids; a list's offline members do not count.
struct TopologyRow {
  const char* name;
  Files files;
  Expected packages, cores;
};

std::pair<std::string, std::string> topology(unsigned cpu, const char* attribute, const char* text) {
  return {"sys/devices/system/cpu/cpu" + std::to_string(cpu) + "/topology/" + attribute, text};
}

const TopologyRow kTopologyRows[] = {
    {"ListsWithOfflineSibling",
     {{"sys/devices/system/cpu/online", "0-1\n"},
      topology(0, "package_cpus_list", "0-3\n"),
      topology(0, "core_cpus_list", "0,2\n"),
      topology(1, "package_cpus_list", "0-3\n"),
      topology(1, "core_cpus_list", "1,3\n")},
     int32_t{1},
     int32_t{2}},
    {"OlderListNames",
     {{"sys/devices/system/cpu/online", "0-1\n"},
      topology(0, "core_siblings_list", "0\n"),
      topology(0, "thread_siblings_list", "0-1\n"),
      topology(1, "core_siblings_list", "1\n")},
     int32_t{2},
     int32_t{1}},
    {"ListWithoutItsOwnCpuFallsBackToIds",
     {{"sys/devices/system/cpu/online", "0-1\n"},
      topology(0, "package_cpus_list", "1\n"),
      topology(0, "physical_package_id", "0\n"),
      topology(0, "core_id", "0\n"),
      topology(1, "physical_package_id", "0\n"),
      topology(1, "core_id", "1\n")},
     int32_t{1},
     int32_t{2}},
    {"NeitherListsNorIds", {{"sys/devices/system/cpu/online", "0\n"}}, Unknown{}, Unknown{}},
};

// A list names CPUs the tree may not hold: only those with a folder are counted.
TEST(LinuxTopology, AnOnlineListCountsOnlyTheCpusTheTreeHolds) {
  tvx::testing::TempTree tree({{"sys/devices/system/cpu/online", repeated("0-65535", 8192) + "\n"},
                               topology(0, "core_id", "0\n"),
                               topology(1, "core_id", "1\n")});
  tvx::testing::ScopedSource guard(makeLiveSource(tree.root()));
  const Expected threads = int32_t{2};
  EXPECT_EQ(readValue("machdep.cpu.thread_count", threads), threads);
}

class LinuxTopology : public ::testing::TestWithParam<TopologyRow> {};

TEST_P(LinuxTopology, CountsGroupsOfOnlineCpus) {
  tvx::testing::TempTree tree(GetParam().files);
  tvx::testing::ScopedSource guard(makeLiveSource(tree.root()));
  EXPECT_EQ(readValue("hw.packages", GetParam().packages), GetParam().packages);
  EXPECT_EQ(readValue("machdep.cpu.core_count", GetParam().cores), GetParam().cores);
}

INSTANTIATE_TEST_SUITE_P(Trees, LinuxTopology, ::testing::ValuesIn(kTopologyRows), tvx::testing::RowName());

// Without the online list (captures, old kernels) the CPUs come from the present list, then the
// possible list, then the cpuN folders; of these only CPUs with a folder count, and not those
// whose own online file says 0. Two packages: cpu0-1 one core, cpu2-3 another, cpu4 a third one
// that is offline; every figure of the online CPUs reads as it would with the list.
struct CpuListFallbackRow {
  const char* name;
  std::vector<std::string> removed;
  Files added;
  Expected packages, cores, threads;
  Expected l2 = int64_t{512 * 1024}, l3 = int64_t{16 * 1024 * 1024}, frequency = int64_t{2100000000};
};

constexpr const char* kWithoutOnlineList = "x86-two-packages-without-online-list";

const CpuListFallbackRow kCpuListFallbackRows[] = {
    {"PresentListLessTheOfflineCpu", {}, {}, int32_t{2}, int32_t{2}, int32_t{4}},
    {"PossibleListLessTheCpusWithoutFolder",
     {"sys/devices/system/cpu/present"},
     {},
     int32_t{2},
     int32_t{2},
     int32_t{4}},
    {"CpuFoldersAlone",
     {"sys/devices/system/cpu/present", "sys/devices/system/cpu/possible"},
     {},
     int32_t{2},
     int32_t{2},
     int32_t{4}},
    {"OnlineListWhereItIs", {}, {{"sys/devices/system/cpu/online", "0-4\n"}}, int32_t{2}, int32_t{3}, int32_t{5}},
    {"BootCpuTakenOfflineReadsFromTheNext",
     {"sys/devices/system/cpu/present", "sys/devices/system/cpu/possible"},
     {{"sys/devices/system/cpu/cpu0/online", "0\n"}},
     int32_t{2},
     int32_t{2},
     int32_t{3}},
    // The first online CPU without cache folders: the caches are the next one's.
    {"CachesOfTheNextCpuThatHasThem",
     {"sys/devices/system/cpu/present", "sys/devices/system/cpu/possible", "sys/devices/system/cpu/cpu1/cache"},
     {{"sys/devices/system/cpu/cpu0/online", "0\n"}},
     int32_t{2},
     int32_t{2},
     int32_t{3}},
};

class LinuxCpusWithoutOnlineList : public ::testing::TestWithParam<CpuListFallbackRow> {};

TEST_P(LinuxCpusWithoutOnlineList, CountTheOnlineCpus) {
  const auto& row = GetParam();
  FixtureVariant tree(kWithoutOnlineList, row.removed, row.added);
  tvx::testing::ScopedSource guard(makeLiveSource(tree.machine()));
  EXPECT_EQ(readValue("hw.packages", row.packages), row.packages);
  EXPECT_EQ(readValue("machdep.cpu.core_count", row.cores), row.cores);
  EXPECT_EQ(readValue("machdep.cpu.thread_count", row.threads), row.threads);
  EXPECT_EQ(readValue("hw.l2cachesize", row.l2), row.l2);
  EXPECT_EQ(readValue("hw.l3cachesize", row.l3), row.l3);
  EXPECT_EQ(readValue("hw.cpufrequency", row.frequency), row.frequency);
}

INSTANTIATE_TEST_SUITE_P(Trees, LinuxCpusWithoutOnlineList, ::testing::ValuesIn(kCpuListFallbackRows),
                         tvx::testing::RowName());

// sparc64 kernels give the L2 size in bytes beside each CPU, and no cache folders at all.
TEST(LinuxCaches, SparcL2BesideTheCpu) {
  tvx::testing::TempTree tree({kOneCpuOnline, {"sys/devices/system/cpu/cpu0/l2_cache_size", "1048576\n"}});
  tvx::testing::ScopedSource guard(makeLiveSource(tree.root()));
  EXPECT_EQ(readValue("hw.l2cachesize", int64_t{}), Expected(int64_t{1048576}));
  EXPECT_EQ(readValue("hw.l3cachesize", int64_t{}), Expected(Unknown{}));
}

// s390's sysfs describes the first two cache levels only, split into data and instruction; lscpu
// reads the shared L3 and L4 from cpuinfo's "cacheN" lines, and so does the L3 here. Where sysfs
// describes a unified cache of the level, it answers.
struct CpuinfoCacheRow {
  const char* name;
  Files files;
  Expected l2, l3;
};

constexpr const char* kS390Header =
    "vendor_id       : IBM/S390\n# processors    : 2\n"
    "cache0          : level=1 type=Data scope=Private size=128K line_size=256 associativity=8\n"
    "cache1          : level=2 type=Data scope=Private size=4096K line_size=256 associativity=8\n"
    "cache2          : level=3 type=Unified scope=Shared size=32768K line_size=256 associativity=16\n"
    "cache3          : level=4 type=Unified scope=Shared size=262144K line_size=256 associativity=24\n"
    "processor 0: version = FF,  identification = 0A1B2C,  machine = 8561\n";

const CpuinfoCacheRow kCpuinfoCacheRows[] = {
    {"S390SharedL3FromCpuinfo", {kOneCpuOnline, {"proc/cpuinfo", kS390Header}}, Unknown{}, int64_t{32} << 20},
    {"SysfsUnifiedCacheWins",
     {kOneCpuOnline,
      {"proc/cpuinfo", kS390Header},
      {"sys/devices/system/cpu/cpu0/cache/index3/level", "3\n"},
      {"sys/devices/system/cpu/cpu0/cache/index3/type", "Unified\n"},
      {"sys/devices/system/cpu/cpu0/cache/index3/size", "8192K\n"}},
     Unknown{},
     int64_t{8} << 20},
    {"SplitCachesAreNoUnifiedOne",
     {kOneCpuOnline,
      {"proc/cpuinfo",
       "vendor_id       : IBM/S390\n"
       "cache0          : level=3 type=Data scope=Shared size=32768K line_size=256 associativity=16\n"}},
     Unknown{},
     Unknown{}},
};

class LinuxCpuinfoCaches : public ::testing::TestWithParam<CpuinfoCacheRow> {};

TEST_P(LinuxCpuinfoCaches, AnswerTheLevelsSysfsLacks) {
  tvx::testing::TempTree tree(GetParam().files);
  tvx::testing::ScopedSource guard(makeLiveSource(tree.root()));
  EXPECT_EQ(readValue("hw.l2cachesize", int64_t{}), GetParam().l2);
  EXPECT_EQ(readValue("hw.l3cachesize", int64_t{}), GetParam().l3);
}

INSTANTIATE_TEST_SUITE_P(Trees, LinuxCpuinfoCaches, ::testing::ValuesIn(kCpuinfoCacheRows), tvx::testing::RowName());

// A hybrid processor's kinds of core answer the Mac's hw.nperflevels and hw.perflevelN names, the
// fastest first: Intel's from its two PMUs' CPU lists, big.LITTLE's from cpu_capacity, else from
// differing base clocks. Cores of one kind are one level; offline CPUs count in none.
struct CpuSpec {
  unsigned cpu;
  const char* coreList;  // the CPUs sharing its core
  const char* l2;        // its unified L2's size, nullptr for none
  const char* capacity;  // cpu_capacity, nullptr for none
};

Files hybridTree(const char* online, std::initializer_list<CpuSpec> cpus, Files extra = {}) {
  Files files{{"sys/devices/system/cpu/online", online}};
  for (const CpuSpec& c : cpus) {
    const std::string dir = "sys/devices/system/cpu/cpu" + std::to_string(c.cpu) + "/";
    files.emplace_back(dir + "topology/core_cpus_list", c.coreList);
    if (c.l2) {
      files.emplace_back(dir + "cache/index2/level", "2\n");
      files.emplace_back(dir + "cache/index2/type", "Unified\n");
      files.emplace_back(dir + "cache/index2/size", c.l2);
    }
    if (c.capacity) files.emplace_back(dir + "cpu_capacity", c.capacity);
  }
  files.insert(files.end(), extra.begin(), extra.end());
  return files;
}

struct LevelRow {
  const char* name;
  Files files;
  std::vector<std::pair<std::string, Expected>> values;
};

const LevelRow kLevelRows[] = {
    // Two P-cores with two threads each, two E-cores; CPU 6, an E-core, is offline.
    {"IntelHybridPmus",
     hybridTree("0-5\n",
                {{0, "0-1", "1280K", nullptr},
                 {1, "0-1", "1280K", nullptr},
                 {2, "2-3", "1280K", nullptr},
                 {3, "2-3", "1280K", nullptr},
                 {4, "4", "2048K", nullptr},
                 {5, "5", "2048K", nullptr}},
                {{"sys/devices/cpu_core/cpus", "0-3\n"}, {"sys/devices/cpu_atom/cpus", "4-6\n"}}),
     {{"hw.nperflevels", int32_t{2}},
      {"hw.perflevel0.name", std::string("Performance")},
      {"hw.perflevel0.physicalcpu", int32_t{2}},
      {"hw.perflevel0.logicalcpu", int32_t{4}},
      {"hw.perflevel0.l2cachesize", int32_t{1280 * 1024}},
      {"hw.perflevel1.name", std::string("Efficiency")},
      {"hw.perflevel1.physicalcpu", int32_t{2}},
      {"hw.perflevel1.logicalcpu", int32_t{2}},
      {"hw.perflevel1.l2cachesize", int32_t{2048 * 1024}},
      {"hw.perflevel2.logicalcpu", Unknown{}}}},
    // The kernel names no kind on ARM: the level has no name of its own.
    {"BigLittleCapacities",
     hybridTree("0-3\n", {{0, "0", "512K", "446\n"},
                          {1, "1", "512K", "446\n"},
                          {2, "2", "1024K", "1024\n"},
                          {3, "3", "1024K", "1024\n"}}),
     {{"hw.nperflevels", int32_t{2}},
      {"hw.perflevel0.physicalcpu", int32_t{2}},
      {"hw.perflevel0.l2cachesize", int32_t{1024 * 1024}},
      {"hw.perflevel1.l2cachesize", int32_t{512 * 1024}},
      {"hw.perflevel0.name", Unknown{}}}},
    {"BaseClocksWithoutPmus",
     hybridTree("0-2\n", {{0, "0", nullptr, nullptr}, {1, "1", nullptr, nullptr}, {2, "2", nullptr, nullptr}},
                {{"sys/devices/system/cpu/cpu0/cpufreq/base_frequency", "2500000\n"},
                 {"sys/devices/system/cpu/cpu1/cpufreq/base_frequency", "3400000\n"},
                 {"sys/devices/system/cpu/cpu2/cpufreq/base_frequency", "3400000\n"}}),
     {{"hw.nperflevels", int32_t{2}},
      {"hw.perflevel0.logicalcpu", int32_t{2}},
      {"hw.perflevel1.logicalcpu", int32_t{1}},
      {"hw.perflevel0.l2cachesize", Unknown{}}}},
    {"AllAlike",
     hybridTree("0-1\n", {{0, "0-1", "256K", "1024\n"}, {1, "0-1", "256K", "1024\n"}}),
     {{"hw.nperflevels", int32_t{1}},
      {"hw.perflevel0.physicalcpu", int32_t{1}},
      {"hw.perflevel0.logicalcpu", int32_t{2}},
      {"hw.perflevel1.physicalcpu", Unknown{}},
      {"hw.perflevel.physicalcpu", Unknown{}},
      {"hw.perflevel0", Unknown{}}}},
};

class LinuxPerformanceLevels : public ::testing::TestWithParam<LevelRow> {};

TEST_P(LinuxPerformanceLevels, AnswerTheMacNames) {
  tvx::testing::TempTree tree(GetParam().files);
  tvx::testing::ScopedSource guard(makeLiveSource(tree.root()));
  for (const auto& [name, expected] : GetParam().values) EXPECT_EQ(readValue(name.c_str(), expected), expected) << name;
}

INSTANTIATE_TEST_SUITE_P(Trees, LinuxPerformanceLevels, ::testing::ValuesIn(kLevelRows), tvx::testing::RowName());

// Real hybrid machines, captured by peer projects: an Intel part with six two-thread P-cores
// and eight E-cores (the capture keeps no PMU folders, only the cores' base clocks), and an ARM
// board with three kinds of core by cpu_capacity (one X3; two A710 and two A715 of one capacity;
// three A510). Each tarball is unpacked for the test; without it, or without tar, the test skips.
struct CaptureRow {
  const char* name;
  const char* tarball;
  std::vector<std::pair<std::string, Expected>> values;
};

const CaptureRow kCaptureRows[] = {
    {"IntelHybrid",
     "hwloc-20em64t-hybrid-1p6c2t+2ca4co1t.tar.bz2",
     {{"hw.nperflevels", int32_t{2}},
      {"hw.perflevel0.physicalcpu", int32_t{6}},
      {"hw.perflevel0.logicalcpu", int32_t{12}},
      {"hw.perflevel0.l2cachesize", int32_t{1280 * 1024}},
      {"hw.perflevel1.physicalcpu", int32_t{8}},
      {"hw.perflevel1.logicalcpu", int32_t{8}},
      {"hw.perflevel1.l2cachesize", int32_t{2048 * 1024}}}},
    {"ArmThreeKinds",
     "ul-arm-A510-A710-A715-X3.tar.gz",
     {{"hw.nperflevels", int32_t{3}},
      {"hw.perflevel0.logicalcpu", int32_t{1}},
      {"hw.perflevel1.logicalcpu", int32_t{4}},
      {"hw.perflevel2.physicalcpu", int32_t{3}}}},
};

class CapturedHybridMachines : public ::testing::TestWithParam<CaptureRow> {};

TEST_P(CapturedHybridMachines, AnswerTheirLevels) {
  const std::filesystem::path tarball = tvx::testing::kLinuxCapturesDir / GetParam().tarball;
  if (!std::filesystem::exists(tarball)) GTEST_SKIP() << "no capture at " << tarball;
  const tvx::testing::UnpackedLinuxCapture capture(tarball);
  if (capture.machine().empty()) GTEST_SKIP() << "could not unpack " << tarball << " with tar";
  tvx::testing::ScopedSource guard(makeLiveSource(capture.machine()));
  for (const auto& [name, expected] : GetParam().values) EXPECT_EQ(readValue(name.c_str(), expected), expected) << name;
}

INSTANTIATE_TEST_SUITE_P(Captures, CapturedHybridMachines, ::testing::ValuesIn(kCaptureRows), tvx::testing::RowName());

}  // namespace
}  // namespace tvx::os::testing
