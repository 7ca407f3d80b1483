// SPDX-License-Identifier: MIT
// The kernel values a snapshot answers although its listing lacks them: from the listing's other
// names and from the registry, each with where it came from, never over a value the listing has.
#include "os/snapshot/kernel_value_answers.h"

#include <gtest/gtest.h>
#include <tarvex/cpu_report.h>

#include <cstring>
#include <optional>
#include <string>
#include <variant>
#include <vector>

#include "os/kernel_values.h"
#include "os/snapshot/board_models.h"
#include "os/snapshot/smbios_table.h"
#include "os/snapshot/snapshot_source.h"
#include "support/row_name.h"
#include "support/scoped_source.h"
#include "support/temp_tree.h"

namespace tvx::os::snapshot {
namespace {

const std::string kSnapshots = std::string(TARVEX_FIXTURES_DIR) + "/snapshots/";

std::shared_ptr<KernelValueTable> valuesOf(const std::string& snapshot) {
  auto source = loadSnapshot(kSnapshots + snapshot);
  if (!source.ok()) {
    ADD_FAILURE() << snapshot << ": " << source.refusal().describe();
    return nullptr;
  }
  return std::dynamic_pointer_cast<KernelValueTable>((*source)->kernelValues);
}

using Answer = std::variant<int64_t, std::string>;

// A value as a text or, 4 or 8 bytes wide, as a number: which one the row expects.
std::optional<Answer> read(KernelValueTable& values, const std::string& name, bool text) {
  size_t size = 0;
  if (values.read(name, nullptr, &size) != 0) return std::nullopt;
  std::vector<char> bytes(size + 1, '\0');
  if (values.read(name, bytes.data(), &size) != 0) return std::nullopt;
  if (text) return std::string(bytes.data());
  if (size == 4) {
    int32_t narrow = 0;
    std::memcpy(&narrow, bytes.data(), 4);
    return int64_t{narrow};
  }
  int64_t wide = 0;
  if (size != 8) return std::nullopt;
  std::memcpy(&wide, bytes.data(), 8);
  return wide;
}

struct AnswerRow {
  const char* name;
  const char* snapshot;
  const char* key;
  std::optional<Answer> value;  // nullopt: not answered
  const char* origin;           // nullptr: the listing's own value, with no origin noted
};

const AnswerRow kAnswers[] = {
    // An Intel Mac's registry alone (no sysctl.txt).
    {"modelFromThePlatformExpert", "intel-registry-only", "hw.model", std::string("iMac99,1"), "platform expert"},
    {"x86TypeWithoutThe64BitFlag", "intel-registry-only", "hw.cputype", int64_t{7}, "OSKernelCPUType"},
    {"noX86SubtypeFromTheKernels", "intel-registry-only", "hw.cpusubtype", std::nullopt, nullptr},
    {"littleEndianIntel", "intel-registry-only", "hw.byteorder", int64_t{1234}, "OSKernelCPUType"},
    {"buildFromTheRoot", "intel-registry-only", "kern.osversion", std::string("19H2"), "OS Build Version"},
    {"threadsFromTheDeviceTreeProcessorsWithAnAddress", "intel-registry-only", "machdep.cpu.thread_count", int64_t{4},
     "device tree's processors"},
    {"coresFromTheSmbiosProcessor", "intel-registry-only", "machdep.cpu.core_count", int64_t{2}, "SMBIOS"},
    {"packagesFromTheSmbiosProcessors", "intel-registry-only", "hw.packages", int64_t{1}, "SMBIOS"},
    {"memoryFromTheSmbiosMemoryDevices", "intel-registry-only", "hw.memsize", int64_t{17179869184}, "type 17"},
    {"brandFromTheSmbiosProcessorsVersion", "intel-registry-only", "machdep.cpu.brand_string",
     std::string("Intel(R) Core(TM) i5-0000U CPU @ 3.00GHz"), "type 4"},
    {"clockFromTheSmbiosMaximumSpeed", "intel-registry-only", "hw.cpufrequency", int64_t{3000000000}, "type 4"},
    // Apple silicon's service plane alone.
    {"arm64TypeAsItIs", "apple-silicon-service-plane-only", "hw.cputype", int64_t{0x0100000C}, "OSKernelCPUType"},
    {"arm64SubtypeWithoutFeatureBits", "apple-silicon-service-plane-only", "hw.cpusubtype", int64_t{2},
     "OSKernelCPUSubtype"},
    {"oneThreadACore", "apple-silicon-service-plane-only", "hw.physicalcpu", int64_t{5}, "device tree's processors"},
    {"performanceCoresFirst", "apple-silicon-service-plane-only", "hw.perflevel0.physicalcpu", int64_t{3},
     "\"cluster-type\" P"},
    {"efficiencyCoresSecond", "apple-silicon-service-plane-only", "hw.perflevel1.name", std::string("Efficiency"),
     "\"cluster-type\" E"},
    {"levelsCounted", "apple-silicon-service-plane-only", "hw.nperflevels", int64_t{2}, "device tree's processors"},
    // Apple silicon's plain `sysctl hw`, perflevel1 printed first and hw.nperflevels filtered out.
    {"modelFromTheBoard", "apple-silicon-listing-only", "hw.model", std::string("Mac14,2"), "hw.targettype"},
    {"coresFromPhysicalcpu", "apple-silicon-listing-only", "machdep.cpu.core_count", int64_t{10}, "hw.physicalcpu"},
    {"threadsFromLogicalcpu", "apple-silicon-listing-only", "machdep.cpu.thread_count", int64_t{10}, "hw.logicalcpu"},
    {"levelsFromTheirNames", "apple-silicon-listing-only", "hw.nperflevels", int64_t{2}, "hw.perflevelN"},
    {"theListingsOwnValueStays", "apple-silicon-listing-only", "hw.cputype", int64_t{16777228}, nullptr},
};

class Answers : public ::testing::TestWithParam<AnswerRow> {};

TEST_P(Answers, NameTheirValueAndWhereItCameFrom) {
  const AnswerRow& row = GetParam();
  auto values = valuesOf(row.snapshot);
  ASSERT_NE(values, nullptr);
  EXPECT_EQ(read(*values, row.key, row.value && std::holds_alternative<std::string>(*row.value)), row.value);
  const auto origin = values->origin(row.key);
  if (!row.origin) {
    EXPECT_FALSE(origin) << *origin;
    return;
  }
  ASSERT_TRUE(origin);
  EXPECT_NE(origin->find(row.origin), std::string_view::npos) << *origin;
}

INSTANTIATE_TEST_SUITE_P(Rows, Answers, ::testing::ValuesIn(kAnswers), tvx::testing::RowName{});

// The levels a listing holds are read in the kernel's order whatever order it printed them in,
// each with the name it gives (a newer Mac's first level is not "Performance").
TEST(ListingLevels, AreReadByNumberWithTheirOwnNames) {
  auto source = loadSnapshot(kSnapshots + "apple-silicon-listing-only");
  ASSERT_TRUE(source.ok()) << source.refusal().describe();
  tvx::testing::ScopedSource guard(*source);
  std::vector<TarvexCPUPerformanceLevel> levels;
  ASSERT_TRUE(getCPUPerformanceLevels(levels, nullptr));
  ASSERT_EQ(levels.size(), 2u);
  EXPECT_EQ(levels[0].name, "Super");
  EXPECT_EQ(levels[0].physicalCores, 4);
  EXPECT_EQ(levels[1].name, "Efficiency");
  EXPECT_EQ(levels[1].physicalCores, 6);
}

// A gap in the levels' numbers ends the count there: the kernel numbers them from 0 without one.
TEST(ListingLevels, StopAtAGap) {
  KernelValueTable values;
  values.setInt32("hw.perflevel0.physicalcpu", 4);
  values.setInt32("hw.perflevel2.physicalcpu", 2);
  completeListing(values);
  int32_t count = 0;
  size_t size = sizeof count;
  ASSERT_EQ(values.read("hw.nperflevels", &count, &size), 0);
  EXPECT_EQ(count, 1);
}

TEST(BoardModels, NameTheModelOfACodeInAnyCaseWithOrWithoutAP) {
  EXPECT_EQ(modelOfBoard("J313"), "MacBookAir10,1");
  EXPECT_EQ(modelOfBoard("j773s"), "Mac16,11");
  EXPECT_EQ(modelOfBoard("J413AP"), "Mac14,2");
  EXPECT_EQ(modelOfBoard("J999"), std::nullopt);
  EXPECT_EQ(modelOfBoard("J41"), std::nullopt);
}

// A table cut anywhere, or a structure whose length or strings run past its end, is read up to
// the last whole structure.
TEST(SmbiosTable, ReadsUpToTheLastWholeStructure) {
  const std::vector<uint8_t> memory = {17, 0x22, 0x40, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0x00, 0x20, 0, 0,   1, 0, 0,
                                       0,  0,    0,    0, 0, 0, 0, 0, 0, 0, 0, 0, 0,    0,    0, 'A', 0, 0};
  struct Row {
    const char* name;
    std::vector<uint8_t> table;
    std::optional<uint64_t> memoryBytes;
  };
  std::vector<Row> rows = {
      {"whole", memory, uint64_t{8} << 30},
      {"empty", {}, std::nullopt},
      {"cut in its strings", {memory.begin(), memory.end() - 2}, std::nullopt},
      {"length past the end", {17, 0x40, 0, 0, 0}, std::nullopt},
      {"length below its header", {17, 2, 0, 0}, std::nullopt},
  };
  std::vector<uint8_t> twice = memory;
  twice.insert(twice.end(), memory.begin(), memory.end() - 5);
  rows.push_back({"second one cut", twice, uint64_t{8} << 30});
  std::vector<uint8_t> kilobytes = memory;
  kilobytes[0x0C] = 0x00;
  kilobytes[0x0D] = 0x82;  // 512 KB
  rows.push_back({"size in kilobytes", kilobytes, uint64_t{512} << 10});
  for (const Row& row : rows) EXPECT_EQ(readSmbiosTable(row.table).memoryBytes, row.memoryBytes) << row.name;
}

}  // namespace
}  // namespace tvx::os::snapshot
