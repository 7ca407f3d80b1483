// SPDX-License-Identifier: MIT
// The CPU figures through their three ways in: conversions, fallbacks, and the error left by
// the last failing read.
#include <gtest/gtest.h>
#include <tarvex/cpu_report.h>
#include <tarvex/errors.h>

#include <cerrno>
#include <optional>
#include <string>
#include <vector>

#include "support/row_name.h"
#include "support/scoped_kernel_values.h"

namespace {

using tvx::os::KernelValueTable;
using tvx::testing::PrintTo;

// The values of a typical Intel Mac.
void fillIntelMac(KernelValueTable& t) {
  t.setInt32("hw.packages", 1);
  t.setInt32("machdep.cpu.core_count", 4);
  t.setInt32("machdep.cpu.thread_count", 8);
  t.setInt64("hw.cpufrequency", int64_t{2600000000});
  t.setInt64("hw.l2cachesize", 262144);
  t.setInt64("hw.l3cachesize", 6291456);
  t.setInt32("hw.cputype", 7);
  t.setText("machdep.cpu.vendor", "GenuineIntel");
  t.setText("machdep.cpu.brand_string", "Intel(R) Core(TM) i7-4980HQ CPU @ 2.80GHz");
}

class CpuReport : public ::testing::Test {
 protected:
  CpuReport() { fillIntelMac(table_); }
  tvx::testing::ScopedKernelValues values_;
  KernelValueTable& table_ = values_.table();
};

std::string keyOf(const tvx::ErrorRef& error) {
  const tvx::Value* key = error ? tvx::lookup(&error->userInfo(), "Key") : nullptr;
  return key && key->asString() ? *key->asString() : "<none>";
}

// Numeric figures are floating numbers after their unit conversion; the class-level query gives
// what the free function gives.
struct FigureRow {
  const char* name;
  bool (*freeFunction)(std::optional<tvx::Number>&, tvx::ErrorRef*);
  bool (*classQuery)(std::optional<tvx::Number>&, tvx::ErrorRef*);
  const char* key;
  double expected;
};

const FigureRow kFigureRows[] = {
    {"Count", getCPUCount, TarvexCPUReport::count, "hw.packages", 1.0},
    {"CoreCount", getCPUCoreCount, TarvexCPUReport::coreCount, "machdep.cpu.core_count", 4.0},
    {"ThreadCount", getCPUThreadCount, TarvexCPUReport::threadCount, "machdep.cpu.thread_count", 8.0},
    {"FrequencyInGHz", getCPUFrequency, TarvexCPUReport::frequency, "hw.cpufrequency", 2.6},
    {"L2CacheInMiB", getCPUL2Cache, TarvexCPUReport::L2Cache, "hw.l2cachesize", 0.25},
    {"L3CacheInMiB", getCPUL3Cache, TarvexCPUReport::L3Cache, "hw.l3cachesize", 6.0},
};

class CpuFigures : public CpuReport, public ::testing::WithParamInterface<FigureRow> {};

TEST_P(CpuFigures, ConvertedAsFloatingNumbers) {
  std::optional<tvx::Number> viaFunction, viaClass;
  ASSERT_TRUE(GetParam().freeFunction(viaFunction, nullptr));
  ASSERT_TRUE(GetParam().classQuery(viaClass, nullptr));
  ASSERT_TRUE(viaFunction.has_value());
  EXPECT_TRUE(viaFunction->isFloating()) << "found " << ::testing::PrintToString(*viaFunction);
  EXPECT_DOUBLE_EQ(viaFunction->doubleValue(), GetParam().expected);
  EXPECT_EQ(viaFunction, viaClass);
}

// A figure that cannot be read is the integer -1, with false and the sysctl layer's error for its key.
TEST_P(CpuFigures, UnreadableIsIntegerMinusOne) {
  table_.failProbe(GetParam().key);
  std::optional<tvx::Number> value;
  tvx::ErrorRef error;
  EXPECT_FALSE(GetParam().freeFunction(value, &error));
  ASSERT_TRUE(value.has_value());
  EXPECT_FALSE(value->isFloating()) << "found " << ::testing::PrintToString(*value);
  EXPECT_EQ(value->int64Value(), -1);
  ASSERT_NE(error, nullptr);
  EXPECT_EQ(error->code(), TarvexErrorSysCtlUnknownKey);
  EXPECT_EQ(keyOf(error), GetParam().key);
}

// No size, count or clock is below zero: a dump's negative value, or a 64-bit pattern that reads
// back as one (18446744073709551615 is -1), is a figure that cannot be read, with code 6 and ERANGE.
TEST_P(CpuFigures, BelowZeroIsIntegerMinusOne) {
  for (const int64_t stored : {int64_t{-1}, int64_t{-8589934592}}) {
    table_.setInt64(GetParam().key, stored);
    std::optional<tvx::Number> value;
    tvx::ErrorRef error;
    EXPECT_FALSE(GetParam().freeFunction(value, &error)) << stored;
    EXPECT_EQ(value, tvx::Number::sint32(-1)) << stored;
    EXPECT_FALSE(value->isFloating()) << stored;
    ASSERT_NE(error, nullptr);
    EXPECT_EQ(error->code(), TarvexErrorSysCtlFailed);
    EXPECT_EQ(keyOf(error), GetParam().key);
    ASSERT_NE(error->underlyingError(), nullptr);
    EXPECT_EQ(error->underlyingError()->code(), ERANGE);
  }
}

INSTANTIATE_TEST_SUITE_P(Figures, CpuFigures, ::testing::ValuesIn(kFigureRows), tvx::testing::RowName());

TEST_F(CpuReport, TextsAndTheirFallback) {
  std::optional<std::string> vendor, brand;
  EXPECT_TRUE(TarvexCPUReport::vendor(vendor, nullptr));
  EXPECT_EQ(vendor, "GenuineIntel");
  table_.failProbe("machdep.cpu.brand_string");
  tvx::ErrorRef error;
  EXPECT_FALSE(getCPUBrand(brand, &error));
  EXPECT_EQ(brand, "-");
  EXPECT_EQ(keyOf(error), "machdep.cpu.brand_string");
}

// The frequency is the clock in hertz divided by 10^9, so a round clock gives exactly its decimal
// figure in GHz.
struct FrequencyRow {
  const char* name;
  int64_t hertz;
  double gigahertz;
};

const FrequencyRow kFrequencyRows[] = {
    {"TwoPointFour", 2400000000, 2.4},
    {"TwoPointNine", 2900000000, 2.9},
    {"TwoPointThree", 2300000000, 2.3},
    {"TwoPointSix", 2600000000, 2.6},
};

class CpuFrequency : public CpuReport, public ::testing::WithParamInterface<FrequencyRow> {};

TEST_P(CpuFrequency, HertzDividedByOneBillion) {
  table_.setInt64("hw.cpufrequency", GetParam().hertz);
  std::optional<tvx::Number> value;
  ASSERT_TRUE(getCPUFrequency(value, nullptr));
  ASSERT_TRUE(value.has_value());
  EXPECT_EQ(value->doubleValue(), GetParam().gigahertz);
}

INSTANTIATE_TEST_SUITE_P(Clocks, CpuFrequency, ::testing::ValuesIn(kFrequencyRows), tvx::testing::RowName());

// The Mach CPU types of x86, PowerPC, i860, ARM and ARM64 map; any other type (here x86-64's,
// which the kernel never gives as "hw.cputype") succeeds and writes nothing; a failed read writes
// Unknown.
struct ArchitectureRow {
  const char* name;
  int32_t cpuType;
  bool readable;
  bool expectedResult;
  TarvexCPUArches expected;
};

const ArchitectureRow kArchitectureRows[] = {
    {"X86", 7, true, true, TarvexCPUArchesX86},
    {"PowerPC", 18, true, true, TarvexCPUArchesPPC},
    {"I860", 15, true, true, TarvexCPUArchesI860},
    {"Arm", 12, true, true, TarvexCPUArchesARM},
    {"Arm64", 0x0100000C, true, true, TarvexCPUArchesARM_64},
    {"OtherLeavesTheVariable", 0x01000007, true, true, TarvexCPUArchesPPC},
    {"UnreadableIsUnknown", 7, false, false, TarvexCPUArchesUnknown},
};

class CpuArchitecture : public CpuReport, public ::testing::WithParamInterface<ArchitectureRow> {};

TEST_P(CpuArchitecture, MapsMachCpuTypes) {
  table_.setInt32("hw.cputype", GetParam().cpuType);
  if (!GetParam().readable) table_.failProbe("hw.cputype");
  TarvexCPUArches arch = TarvexCPUArchesPPC;
  EXPECT_EQ(TarvexCPUReport::architecture(arch, nullptr), GetParam().expectedResult);
  EXPECT_EQ(arch, GetParam().expected);
}

INSTANTIATE_TEST_SUITE_P(Types, CpuArchitecture, ::testing::ValuesIn(kArchitectureRows), tvx::testing::RowName());

TEST_F(CpuReport, ReportHoldsEveryFigure) {
  tvx::ErrorRef error;
  auto report = TarvexCPUReport::initWithError(&error);
  ASSERT_NE(report, nullptr);
  EXPECT_EQ(error, nullptr);
  EXPECT_EQ(report->architecture(), TarvexCPUArchesX86);
  EXPECT_EQ(report->vendor(), "GenuineIntel");
  EXPECT_EQ(report->brand(), "Intel(R) Core(TM) i7-4980HQ CPU @ 2.80GHz");
  EXPECT_EQ(report->count(), tvx::Number::float64(1.0));
  EXPECT_TRUE(report->count()->isFloating());
  EXPECT_EQ(report->coreCount(), tvx::Number::float64(4.0));
  EXPECT_EQ(report->threadCount(), tvx::Number::float64(8.0));
  EXPECT_DOUBLE_EQ(tvx::doubleOf(report->frequency()), 2.6);
  EXPECT_EQ(report->L2Cache(), tvx::Number::float64(0.25));
  EXPECT_EQ(report->L3Cache(), tvx::Number::float64(6.0));
}

// A missing figure leaves its fallback and the error; every other figure is still read.
TEST_F(CpuReport, ReportWithoutL3) {
  table_.failProbe("hw.l3cachesize");
  tvx::ErrorRef error;
  auto report = TarvexCPUReport::initWithError(&error);
  ASSERT_NE(report, nullptr);
  EXPECT_EQ(tvx::int64Of(report->L3Cache()), -1);
  EXPECT_FALSE(report->L3Cache()->isFloating());
  EXPECT_EQ(keyOf(error), "hw.l3cachesize");
  EXPECT_EQ(report->L2Cache(), tvx::Number::float64(0.25));
  EXPECT_EQ(report->architecture(), TarvexCPUArchesX86);
}

TEST_F(CpuReport, ReportKeepsTheLastFailure) {
  table_.failProbe("hw.l2cachesize");
  table_.failProbe("hw.l3cachesize");
  tvx::ErrorRef error;
  auto report = TarvexCPUReport::initWithError(&error);
  EXPECT_EQ(keyOf(error), "hw.l3cachesize");
}

// Each failed figure keeps its own error beside its fallback, so that a caller need not ask again
// why; a figure that was read has none.
TEST_F(CpuReport, ReportKeepsEachFiguresError) {
  table_.failProbe("hw.l2cachesize");
  table_.failProbe("hw.l3cachesize");
  auto report = TarvexCPUReport::initWithError(nullptr);
  ASSERT_EQ(report->failures().size(), 2u);
  EXPECT_EQ(keyOf(report->failures().at("L2Cache")), "hw.l2cachesize");
  EXPECT_EQ(keyOf(report->failures().at("L3Cache")), "hw.l3cachesize");
  EXPECT_FALSE(report->failures().contains("count"));
}

// An unmapped CPU type gives the report Unknown, not an arbitrary value; Apple silicon's is ARM64.
TEST_F(CpuReport, ReportOfUnmappedTypeIsUnknown) {
  table_.setInt32("hw.cputype", 0x01000007);
  EXPECT_EQ(TarvexCPUReport::initWithError(nullptr)->architecture(), TarvexCPUArchesUnknown);
  table_.setInt32("hw.cputype", 0x0100000C);
  EXPECT_EQ(TarvexCPUReport::initWithError(nullptr)->architecture(), TarvexCPUArchesARM_64);
}

// Apple silicon: two kinds of core, each level with its own cores and L2, the report's own figures
// as the Intel Mac's rules read them (all eight cores; "hw.l2cachesize" is the efficiency
// cluster's). Rows change the M1's values to show each rule of the levels.
void fillAppleM1(KernelValueTable& t) {
  t.setInt32("hw.cputype", 0x0100000C);
  t.setInt32("machdep.cpu.core_count", 8);
  t.setInt32("hw.nperflevels", 2);
  const struct {
    const char* name;
    int32_t l2;
  } kLevels[] = {{"Performance", 12 * 1024 * 1024}, {"Efficiency", 4 * 1024 * 1024}};
  for (int level = 0; level < 2; ++level) {
    const std::string prefix = "hw.perflevel" + std::to_string(level) + ".";
    t.setInt32(prefix + "physicalcpu", 4);
    t.setInt32(prefix + "logicalcpu", 4);
    t.setInt32(prefix + "l2cachesize", kLevels[level].l2);
    t.setText(prefix + "name", kLevels[level].name);
  }
  t.setInt64("hw.l2cachesize", 4 * 1024 * 1024);
}

struct LevelRow {
  const char* name;
  void (*change)(KernelValueTable&);
  bool expectedResult;
  std::vector<std::string> names;
  std::vector<std::optional<double>> l2;
  const char* errorKey = "<none>";
};

const LevelRow kLevelRows[] = {
    {"AppleM1", [](KernelValueTable&) {}, true, {"Performance", "Efficiency"}, {12.0, 4.0}},
    // macOS 11 gives the levels no names; the fastest is level 0.
    {"WithoutNames",
     [](KernelValueTable& t) {
       t.failProbe("hw.perflevel0.name");
       t.failProbe("hw.perflevel1.name");
     },
     true,
     {"Performance", "Efficiency"},
     {12.0, 4.0}},
    {"LevelWithoutL2",
     [](KernelValueTable& t) { t.failProbe("hw.perflevel1.l2cachesize"); },
     true,
     {"Performance", "Efficiency"},
     {12.0, std::nullopt}},
    {"ThreeUnnamedLevels",
     [](KernelValueTable& t) {
       t.setInt32("hw.nperflevels", 3);
       t.setInt32("hw.perflevel2.physicalcpu", 2);
       t.setInt32("hw.perflevel2.logicalcpu", 2);
       for (const char* key : {"hw.perflevel0.name", "hw.perflevel1.name"}) t.failProbe(key);
     },
     true,
     {"Performance", "Level 1", "Efficiency"},
     {12.0, 4.0, std::nullopt}},
    {"IntelMacWithoutLevels",
     [](KernelValueTable& t) { t.failProbe("hw.nperflevels"); },
     false,
     {},
     {},
     "hw.nperflevels"},
    {"CountOutOfRange", [](KernelValueTable& t) { t.setInt32("hw.nperflevels", 0); }, false, {}, {}, "hw.nperflevels"},
    {"LevelWithoutCores",
     [](KernelValueTable& t) { t.failProbe("hw.perflevel1.logicalcpu"); },
     false,
     {},
     {},
     "hw.perflevel1.logicalcpu"},
};

class CpuPerformanceLevels : public CpuReport, public ::testing::WithParamInterface<LevelRow> {
 protected:
  CpuPerformanceLevels() { fillAppleM1(table_); }
};

TEST_P(CpuPerformanceLevels, ListsEachKindOfCore) {
  GetParam().change(table_);
  std::vector<TarvexCPUPerformanceLevel> levels(1);
  tvx::ErrorRef error;
  EXPECT_EQ(TarvexCPUReport::performanceLevels(levels, &error), GetParam().expectedResult);
  EXPECT_EQ(keyOf(error), GetParam().errorKey);
  std::vector<std::string> names;
  std::vector<std::optional<double>> l2;
  for (const auto& level : levels) {
    names.push_back(level.name);
    l2.push_back(level.L2Cache ? std::optional(level.L2Cache->doubleValue()) : std::nullopt);
    EXPECT_EQ(level.logicalCores, level.physicalCores) << level.name;
  }
  EXPECT_EQ(names, GetParam().names);
  EXPECT_EQ(l2, GetParam().l2);
}

INSTANTIATE_TEST_SUITE_P(Machines, CpuPerformanceLevels, ::testing::ValuesIn(kLevelRows), tvx::testing::RowName());

// The report's own figures stay those of their keys: ARM64, all cores, one L2 of one level.
TEST_F(CpuReport, AppleSiliconReportKeepsItsOwnFigures) {
  fillAppleM1(table_);
  table_.failProbe("hw.cpufrequency");
  table_.failProbe("machdep.cpu.vendor");
  auto report = TarvexCPUReport::initWithError(nullptr);
  EXPECT_EQ(report->architecture(), TarvexCPUArchesARM_64);
  EXPECT_EQ(report->coreCount(), tvx::Number::float64(8.0));
  EXPECT_EQ(report->L2Cache(), tvx::Number::float64(4.0));
  EXPECT_EQ(tvx::int64Of(report->frequency()), -1);
  EXPECT_EQ(report->vendor(), "-");
}

TEST(CpuReportOnBareMachine, EveryFigureFallsBack) {
  tvx::testing::ScopedKernelValues values;
  tvx::ErrorRef error;
  auto report = TarvexCPUReport::initWithError(&error);
  ASSERT_NE(report, nullptr);
  EXPECT_EQ(report->brand(), "-");
  EXPECT_EQ(report->vendor(), "-");
  EXPECT_EQ(tvx::int64Of(report->count()), -1);
  EXPECT_EQ(report->architecture(), TarvexCPUArchesUnknown);
  EXPECT_EQ(keyOf(error), "hw.cputype");
}

}  // namespace
