// Named kernel values of a Linux machine, read from captured procfs/sysfs trees below a root.
#include <gtest/gtest.h>

#include <unistd.h>

#include <cerrno>
#include <cstdint>
#include <cstring>
#include <fstream>
#include <optional>
#include <string>
#include <variant>
#include <vector>

#include "os/kernel_values.h"
#include "os/source.h"
#include "support/row_name.h"
#include "support/scoped_source.h"
#include "support/temp_tree.h"

namespace {

const std::string kFixtures = std::string(TARVEX_FIXTURES_DIR) + "/linux/";

struct Unknown {
  friend bool operator==(Unknown, Unknown) { return true; }
};
using Expected = std::variant<int32_t, int64_t, std::string, Unknown>;

// What sysctlbyname answers for a name, read in the shape of the expectation: a text with its
// NUL, or an integer of exactly the expected width.
Expected readValue(const char* name, const Expected& shape) {
  size_t size = 0;
  if (tvx::os::sysctlbyname(name, nullptr, &size, nullptr, 0) != 0) return Unknown{};
  std::vector<char> buffer(size);
  if (tvx::os::sysctlbyname(name, buffer.data(), &size, nullptr, 0) != 0) return Unknown{};
  if (std::holds_alternative<std::string>(shape)) {
    if (buffer.empty() || buffer.back() != '\0') return "<not a text>";
    return std::string(buffer.data());
  }
  if (size == 4 && std::holds_alternative<int32_t>(shape)) {
    int32_t v;
    std::memcpy(&v, buffer.data(), 4);
    return v;
  }
  if (size == 8 && std::holds_alternative<int64_t>(shape)) {
    int64_t v;
    std::memcpy(&v, buffer.data(), 8);
    return v;
  }
  return "<" + std::to_string(size) + " bytes>";
}

struct NameRow {
  const char* name;  // the row's name
  const char* fixture;
  const char* key;
  Expected expected;
};

// Each name from its source: online memory blocks (else MemTotal), packages and cores of the
// online CPUs only, unified caches of the first CPU, cpufreq base frequency, device-tree model,
// cpuinfo texts where the architecture has them; Mac widths (sizes and frequencies 8 bytes).
const NameRow kNameRows[] = {
    {"X86MemoryBlocks", "x86-two-packages-one-offline-cpu", "hw.memsize", int64_t{4} * 0x8000000},
    {"X86ByteOrder", "x86-two-packages-one-offline-cpu", "hw.byteorder", int32_t{1234}},
    {"X86DmiModel", "x86-two-packages-one-offline-cpu", "hw.model", std::string("Invented Box 7")},
    {"X86PackagesOfOnlineCpus", "x86-two-packages-one-offline-cpu", "hw.packages", int32_t{2}},
    {"X86CoresArePackageCorePairs", "x86-two-packages-one-offline-cpu", "machdep.cpu.core_count", int32_t{2}},
    {"X86ThreadsAreOnlineCpus", "x86-two-packages-one-offline-cpu", "machdep.cpu.thread_count", int32_t{4}},
    {"X86BaseFrequency", "x86-two-packages-one-offline-cpu", "hw.cpufrequency", int64_t{2600000000}},
    {"X86L2", "x86-two-packages-one-offline-cpu", "hw.l2cachesize", int64_t{262144}},
    {"X86L3", "x86-two-packages-one-offline-cpu", "hw.l3cachesize", int64_t{6291456}},
    {"X86CpuType", "x86-two-packages-one-offline-cpu", "hw.cputype", int32_t{7}},
    {"X86Vendor", "x86-two-packages-one-offline-cpu", "machdep.cpu.vendor", std::string("GenuineIntel")},
    {"X86Brand", "x86-two-packages-one-offline-cpu", "machdep.cpu.brand_string",
     std::string("Intel(R) Core(TM) i7-4770 CPU @ 3.40GHz")},
    {"X86NameNotPublished", "x86-two-packages-one-offline-cpu", "hw.ncpu", Unknown{}},
    {"ArmMemTotal", "arm64-device-tree-without-memory-blocks", "hw.memsize", int64_t{1073741824}},
    {"ArmDeviceTreeModel", "arm64-device-tree-without-memory-blocks", "hw.model",
     std::string("Invented Board Model B")},
    {"ArmPackages", "arm64-device-tree-without-memory-blocks", "hw.packages", int32_t{1}},
    {"ArmCores", "arm64-device-tree-without-memory-blocks", "machdep.cpu.core_count", int32_t{2}},
    {"ArmCpuType", "arm64-device-tree-without-memory-blocks", "hw.cputype", int32_t{0x0100000C}},
    {"ArmL2InMegabytes", "arm64-device-tree-without-memory-blocks", "hw.l2cachesize", int64_t{1048576}},
    {"ArmWithoutL3", "arm64-device-tree-without-memory-blocks", "hw.l3cachesize", Unknown{}},
    {"ArmWithoutFrequency", "arm64-device-tree-without-memory-blocks", "hw.cpufrequency", Unknown{}},
    {"ArmWithoutVendor", "arm64-device-tree-without-memory-blocks", "machdep.cpu.vendor", Unknown{}},
    {"ArmWithoutBrand", "arm64-device-tree-without-memory-blocks", "machdep.cpu.brand_string", Unknown{}},
    {"EmptyTreeKnowsNothing", "no-such-tree", "hw.packages", Unknown{}},
};

class LinuxKernelValueNames : public ::testing::TestWithParam<NameRow> {};

TEST_P(LinuxKernelValueNames, AnswerFromTheTree) {
  tvx::testing::ScopedSource guard(tvx::os::makeLiveSource(kFixtures + GetParam().fixture));
  EXPECT_EQ(readValue(GetParam().key, GetParam().expected), GetParam().expected);
}

INSTANTIATE_TEST_SUITE_P(Fixtures, LinuxKernelValueNames, ::testing::ValuesIn(kNameRows), tvx::testing::RowName());

TEST(LinuxKernelValues, PageSizeIsTheSystemsIn8Bytes) {
  tvx::testing::ScopedSource guard(tvx::os::makeLiveSource(kFixtures + "no-such-tree"));
  const Expected pageSize = int64_t{sysconf(_SC_PAGESIZE)};
  EXPECT_EQ(readValue("hw.pagesize", pageSize), pageSize);
}

// The clock falls back from the base frequency to the maximum, then to cpuinfo's MHz.
struct FrequencyRow {
  const char* name;
  std::vector<std::pair<std::string, std::string>> files;
  Expected expected;
};

const std::pair<std::string, std::string> kOneCpuOnline{"sys/devices/system/cpu/online", "0\n"};

const FrequencyRow kFrequencyRows[] = {
    {"MaximumWithoutBase",
     {kOneCpuOnline, {"sys/devices/system/cpu/cpu0/cpufreq/cpuinfo_max_freq", "3900000\n"}},
     int64_t{3900000000}},
    {"CpuinfoMegahertz",
     {kOneCpuOnline, {"proc/cpuinfo", "processor\t: 0\ncpu MHz\t\t: 2445.406\n"}},
     int64_t{2445406000}},
    {"ZeroBaseFallsThrough",
     {kOneCpuOnline,
      {"sys/devices/system/cpu/cpu0/cpufreq/base_frequency", "0\n"},
      {"proc/cpuinfo", "cpu MHz\t: 1000.000\n"}},
     int64_t{1000000000}},
    {"GarbageMegahertzIsUnknown", {kOneCpuOnline, {"proc/cpuinfo", "cpu MHz\t: fast\n"}}, Unknown{}},
};

class LinuxFrequency : public ::testing::TestWithParam<FrequencyRow> {};

TEST_P(LinuxFrequency, FallsBackInOrder) {
  tvx::testing::TempTree tree(GetParam().files);
  tvx::testing::ScopedSource guard(tvx::os::makeLiveSource(tree.root()));
  EXPECT_EQ(readValue("hw.cpufrequency", GetParam().expected), GetParam().expected);
}

INSTANTIATE_TEST_SUITE_P(Trees, LinuxFrequency, ::testing::ValuesIn(kFrequencyRows), tvx::testing::RowName());

// Packages and cores come from the per-group CPU lists where they hold their own CPU, else from
// the ids; a list's offline members do not count.
struct TopologyRow {
  const char* name;
  std::vector<std::pair<std::string, std::string>> files;
  Expected packages, cores;
};

std::pair<std::string, std::string> topology(unsigned cpu, const char* attribute, const char* text) {
  return {"sys/devices/system/cpu/cpu" + std::to_string(cpu) + "/topology/" + attribute, text};
}

const TopologyRow kTopologyRows[] = {
    {"ListsWithOfflineSibling",
     {{"sys/devices/system/cpu/online", "0-1\n"},
      topology(0, "package_cpus_list", "0-3\n"), topology(0, "core_cpus_list", "0,2\n"),
      topology(1, "package_cpus_list", "0-3\n"), topology(1, "core_cpus_list", "1,3\n")},
     int32_t{1}, int32_t{2}},
    {"OlderListNames",
     {{"sys/devices/system/cpu/online", "0-1\n"},
      topology(0, "core_siblings_list", "0\n"), topology(0, "thread_siblings_list", "0-1\n"),
      topology(1, "core_siblings_list", "1\n")},
     int32_t{2}, int32_t{1}},
    {"ListWithoutItsOwnCpuFallsBackToIds",
     {{"sys/devices/system/cpu/online", "0-1\n"},
      topology(0, "package_cpus_list", "1\n"), topology(0, "physical_package_id", "0\n"), topology(0, "core_id", "0\n"),
      topology(1, "physical_package_id", "0\n"), topology(1, "core_id", "1\n")},
     int32_t{1}, int32_t{2}},
    {"NeitherListsNorIds", {{"sys/devices/system/cpu/online", "0\n"}}, Unknown{}, Unknown{}},
};

class LinuxTopology : public ::testing::TestWithParam<TopologyRow> {};

TEST_P(LinuxTopology, CountsGroupsOfOnlineCpus) {
  tvx::testing::TempTree tree(GetParam().files);
  tvx::testing::ScopedSource guard(tvx::os::makeLiveSource(tree.root()));
  EXPECT_EQ(readValue("hw.packages", GetParam().packages), GetParam().packages);
  EXPECT_EQ(readValue("machdep.cpu.core_count", GetParam().cores), GetParam().cores);
}

INSTANTIATE_TEST_SUITE_P(Trees, LinuxTopology, ::testing::ValuesIn(kTopologyRows), tvx::testing::RowName());

}  // namespace

namespace {

// A probe and the read after it are one logical read: the read gets the bytes whose size the
// probe reported, even when the file changed in between; every later probe reads afresh.
TEST(LinuxKernelValues, ReadAfterProbeGetsTheProbedBytes) {
  tvx::testing::TempTree tree(tvx::testing::TempTree::Files{{"sys/class/dmi/id/product_name", "Box A\n"}});
  tvx::testing::ScopedSource guard(tvx::os::makeLiveSource(tree.root()));
  const auto model = tree.root() / "sys/class/dmi/id/product_name";

  size_t size = 0;
  ASSERT_EQ(tvx::os::sysctlbyname("hw.model", nullptr, &size, nullptr, 0), 0);
  ASSERT_EQ(size, 6u);
  std::ofstream(model) << "Longer Box B\n";
  char buffer[32] = {};
  ASSERT_EQ(tvx::os::sysctlbyname("hw.model", buffer, &size, nullptr, 0), 0);
  EXPECT_STREQ(buffer, "Box A");

  EXPECT_EQ(readValue("hw.model", std::string()), Expected(std::string("Longer Box B")));
  size = sizeof buffer;
  std::ofstream(model) << "Box C\n";
  ASSERT_EQ(tvx::os::sysctlbyname("hw.model", buffer, &size, nullptr, 0), 0);
  EXPECT_STREQ(buffer, "Box C");
}

}  // namespace
