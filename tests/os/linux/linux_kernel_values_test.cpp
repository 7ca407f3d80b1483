// SPDX-License-Identifier: MIT
// Named kernel values of a Linux machine, read from captured procfs/sysfs trees below a root.
#include <gtest/gtest.h>
#include <sys/utsname.h>
#include <unistd.h>

#include <cstdint>
#include <filesystem>
#include <fstream>
#include <optional>
#include <string>
#include <vector>

#include "fixture_variant.h"
#include "kernel_value_reading.h"
#include "os/kernel_values.h"
#include "os/source.h"
#include "support/row_name.h"
#include "support/scoped_source.h"
#include "support/temp_tree.h"

namespace tvx::os::testing {
namespace {

const std::string kFixtures = std::string(TARVEX_FIXTURES_DIR) + "/linux/";

struct NameRow {
  const char* name;  // the row's name
  const char* fixture;
  const char* key;
  Expected expected;
};

// Each name from its source: online memory blocks (else MemTotal), packages and cores of the
// online CPUs only, unified caches of the first CPU, cpufreq base frequency, DMI product name or
// device-tree model (an absolute proc/device-tree link counts from the root), cpuinfo texts of
// each architecture; Mac widths (sizes and frequencies 8 bytes).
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
    {"ArmVendorIsTheImplementer", "arm64-device-tree-without-memory-blocks", "machdep.cpu.vendor", std::string("ARM")},
    {"ArmBrandIsThePart", "arm64-device-tree-without-memory-blocks", "machdep.cpu.brand_string",
     std::string("Cortex-A72")},
    {"ArmBoardModelBelowTheRoot", "arm-devicetree-board", "hw.model", std::string("Example Board Model B Rev 1.2")},
    {"EmptyTreeKnowsNothing", "no-such-tree", "hw.packages", Unknown{}},
};

class LinuxKernelValueNames : public ::testing::TestWithParam<NameRow> {};

TEST_P(LinuxKernelValueNames, AnswerFromTheTree) {
  tvx::testing::ScopedSource guard(makeLiveSource(kFixtures + GetParam().fixture));
  EXPECT_EQ(readValue(GetParam().key, GetParam().expected), GetParam().expected);
}

INSTANTIATE_TEST_SUITE_P(Fixtures, LinuxKernelValueNames, ::testing::ValuesIn(kNameRows), tvx::testing::RowName());

TEST(LinuxKernelValues, PageSizeIsTheSystemsIn8Bytes) {
  tvx::testing::ScopedSource guard(makeLiveSource(kFixtures + "no-such-tree"));
  const Expected pageSize = int64_t{sysconf(_SC_PAGESIZE)};
  EXPECT_EQ(readValue("hw.pagesize", pageSize), pageSize);
}

// A probe and the read after it are one logical read: the read gets the bytes whose size the
// probe reported, even when the file changed in between; every later probe reads afresh.
TEST(LinuxKernelValues, ReadAfterProbeGetsTheProbedBytes) {
  tvx::testing::TempTree tree(tvx::testing::TempTree::Files{{"sys/class/dmi/id/product_name", "Box A\n"}});
  tvx::testing::ScopedSource guard(makeLiveSource(tree.root()));
  const auto model = tree.root() / "sys/class/dmi/id/product_name";

  size_t size = 0;
  ASSERT_EQ(sysctlbyname("hw.model", nullptr, &size, nullptr, 0), 0);
  ASSERT_EQ(size, 6u);
  std::ofstream(model) << "Longer Box B\n";
  char buffer[32] = {};
  ASSERT_EQ(sysctlbyname("hw.model", buffer, &size, nullptr, 0), 0);
  EXPECT_STREQ(buffer, "Box A");

  EXPECT_EQ(readValue("hw.model", std::string()), Expected(std::string("Longer Box B")));
  size = sizeof buffer;
  std::ofstream(model) << "Box C\n";
  ASSERT_EQ(sysctlbyname("hw.model", buffer, &size, nullptr, 0), 0);
  EXPECT_STREQ(buffer, "Box C");
}

using Files = tvx::testing::TempTree::Files;

// A product name that is no UTF-8 reads with the ill-formed byte as U+FFFD, so that the model is
// there, with its version.
TEST(LinuxKernelValues, AProductNameThatIsNoUtf8ReadsWithAReplacementCharacter) {
  tvx::testing::TempTree tree(Files{{"sys/class/dmi/id/product_name",
                                     "Mac\xff"
                                     "Book9,1\n"}});
  tvx::testing::ScopedSource guard(makeLiveSource(tree.root()));
  const Expected model = std::string(
      "Mac\xef\xbf\xbd"
      "Book9,1");
  EXPECT_EQ(readValue("hw.model", std::string()), model);
}

// Without memory-block folders the installed size is the largest of the firmware map's "System
// RAM" ranges, the NUMA nodes' totals and MemTotal (500000 kB here): each undercounts it by what
// the firmware or the kernel keeps back.
struct MemoryRow {
  const char* name;
  Files added;
  int64_t expected;
};

const Files kFirmwareMap = {
    {"sys/firmware/memmap/0/start", "0x0\n"},       {"sys/firmware/memmap/0/end", "0x9fbff\n"},
    {"sys/firmware/memmap/0/type", "System RAM\n"}, {"sys/firmware/memmap/1/start", "0x9fc00\n"},
    {"sys/firmware/memmap/1/end", "0x9ffff\n"},     {"sys/firmware/memmap/1/type", "Reserved\n"},
    {"sys/firmware/memmap/2/start", "0x100000\n"},  {"sys/firmware/memmap/2/end", "0x1fffffff\n"},
    {"sys/firmware/memmap/2/type", "System RAM\n"},
};
constexpr int64_t kFirmwareMapBytes = 0x9fc00 + (0x20000000 - 0x100000);

const Files kNumaNodes = {
    {"sys/devices/system/node/node0/meminfo", "Node 0 MemTotal:       300000 kB\nNode 0 MemFree:  1000 kB\n"},
    {"sys/devices/system/node/node1/meminfo", "Node 1 MemTotal:       220000 kB\n"},
    {"sys/devices/system/node/possible", "0-1\n"},
};

Files both(Files first, const Files& second) {
  first.insert(first.end(), second.begin(), second.end());
  return first;
}

const MemoryRow kMemoryRows[] = {
    {"MemTotalAlone", {}, int64_t{500000} * 1024},
    {"FirmwareMapRamRanges", kFirmwareMap, kFirmwareMapBytes},
    {"NumaNodes", kNumaNodes, int64_t{520000} * 1024},
    {"ClosestOfAll", both(kFirmwareMap, kNumaNodes), kFirmwareMapBytes},
    // A GPU's memory as a node of its own, without CPUs or normal memory: MemTotal (here 500000 kB)
    // counts it, the installed size does not.
    {"DeviceMemoryNodeLeftOut",
     {{"sys/devices/system/node/has_cpu", "0\n"},
      {"sys/devices/system/node/has_normal_memory", "0\n"},
      {"sys/devices/system/node/node0/meminfo", "Node 0 MemTotal:       400000 kB\n"},
      {"sys/devices/system/node/node250/meminfo", "Node 250 MemTotal:       150000 kB\n"}},
     int64_t{400000} * 1024},
    {"GarbledMapFallsBack",
     {{"sys/firmware/memmap/0/start", "0x2000\n"},
      {"sys/firmware/memmap/0/end", "0x1000\n"},
      {"sys/firmware/memmap/0/type", "System RAM\n"}},
     int64_t{500000} * 1024},
};

class LinuxMemoryWithoutBlocks : public ::testing::TestWithParam<MemoryRow> {};

TEST_P(LinuxMemoryWithoutBlocks, ComesClosestToTheInstalledSize) {
  FixtureVariant tree("x86-two-packages-one-offline-cpu", {"sys/devices/system/memory"}, GetParam().added);
  tvx::testing::ScopedSource guard(makeLiveSource(tree.machine()));
  const Expected expected = GetParam().expected;
  EXPECT_EQ(readValue("hw.memsize", expected), expected);
}

INSTANTIATE_TEST_SUITE_P(Trees, LinuxMemoryWithoutBlocks, ::testing::ValuesIn(kMemoryRows), tvx::testing::RowName());

// A saved tree without proc/sys/kernel/arch names its architecture in its cpuinfo; the types are
// those a Mac's hw.cputype has.
struct CpuTypeRow {
  const char* name;
  const char* shape;  // a fixture, less its arch file; or none, a tree of this cpuinfo alone
  const char* cpuinfo;
  Expected expected;
};

const CpuTypeRow kCpuTypeRows[] = {
    {"X86FromCpuinfo", "x86-two-packages-one-offline-cpu", nullptr, int32_t{7}},
    {"Arm64FromCpuinfo", "arm64-device-tree-without-memory-blocks", nullptr, int32_t{0x0100000C}},
    {"Arm32", nullptr, "processor\t: 0\nFeatures\t: half thumb vfp\nCPU implementer\t: 0x41\nCPU part\t: 0xc09\n",
     int32_t{12}},
    {"PowerPC", nullptr, "processor\t: 0\ncpu\t\t: POWER8E (raw), altivec supported\ntimebase\t: 512000000\n",
     int32_t{18}},
    {"S390HasNone", nullptr, "vendor_id       : IBM/S390\nprocessor 0: version = 00,  machine = 2964\n", Unknown{}},
};

class LinuxCpuTypeWithoutArchFile : public ::testing::TestWithParam<CpuTypeRow> {};

TEST_P(LinuxCpuTypeWithoutArchFile, FollowsTheCpuinfo) {
  const auto& row = GetParam();
  std::optional<FixtureVariant> variant;
  std::optional<tvx::testing::TempTree> alone;
  std::filesystem::path root;
  if (row.shape) {
    variant.emplace(row.shape, std::vector<std::string>{"proc/sys/kernel/arch"});
    root = variant->machine();
  } else {
    alone.emplace(Files{{"proc/cpuinfo", row.cpuinfo}});
    root = alone->root();
  }
  tvx::testing::ScopedSource guard(makeLiveSource(root));
  EXPECT_EQ(readValue("hw.cputype", row.expected), row.expected);
}

INSTANTIATE_TEST_SUITE_P(Trees, LinuxCpuTypeWithoutArchFile, ::testing::ValuesIn(kCpuTypeRows),
                         tvx::testing::RowName());

// This machine's own root asks the running kernel (uname), whatever its proc holds.
TEST(LinuxCpuType, OfThisMachineFromUname) {
  struct utsname names {};
  ASSERT_EQ(uname(&names), 0);
  const std::string machine = names.machine;
  Expected expected;
  if (machine == "x86_64" || (machine.starts_with("i") && machine.ends_with("86")))
    expected = int32_t{7};
  else if (machine == "aarch64")
    expected = int32_t{0x0100000C};
  else
    GTEST_SKIP() << "no Mac CPU type to expect for " << machine;
  tvx::testing::ScopedSource guard(makeLiveSource("/"));
  EXPECT_EQ(readValue("hw.cputype", expected), expected);
}

}  // namespace
}  // namespace tvx::os::testing
