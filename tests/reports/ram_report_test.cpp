// SPDX-License-Identifier: MIT
// The memory figures: installed size in GiB, page counters in MiB, and what each failure leaves.
#include <gtest/gtest.h>
#include <tarvex/errors.h>
#include <tarvex/ram_report.h>

#include <cstdint>
#include <memory>

#include "os/fault_injection.h"
#include "os/mach_status.h"
#include "os/vm_statistics.h"
#include "support/scoped_kernel_values.h"

namespace {

class RamReport : public ::testing::Test {
 protected:
  RamReport() {
    values_.table().setInt64("hw.memsize", int64_t{17179869184});
    values_.table().setInt64("hw.pagesize", 4096);
    tvx::os::vm_statistics_data_t counters{};
    counters.free_count = 1000;
    counters.active_count = 512;
    counters.inactive_count = 256;
    counters.wire_count = 262144;
    values_.source().vmStatistics = std::make_shared<tvx::os::VMStatisticsTable>(counters);
  }
  tvx::os::faults::ScopedFaults faults_;
  tvx::testing::ScopedKernelValues values_;
};

TEST_F(RamReport, SizeInGiB) {
  std::optional<tvx::Number> size;
  ASSERT_TRUE(TarvexRAMReport::size(size, nullptr));
  EXPECT_EQ(size, tvx::Number::float64(16.0));
  EXPECT_TRUE(size->isFloating());
}

TEST_F(RamReport, UnreadableSizeIsIntegerMinusOne) {
  values_.table().failProbe("hw.memsize");
  std::optional<tvx::Number> size;
  tvx::ErrorRef error;
  EXPECT_FALSE(getRAMSize(size, &error));
  EXPECT_EQ(tvx::int64Of(size), -1);
  EXPECT_FALSE(size->isFloating());
  ASSERT_NE(error, nullptr);
  EXPECT_EQ(error->code(), TarvexErrorSysCtlUnknownKey);
}

// A negative memory size (or one whose 64-bit pattern reads back as negative) cannot be read; so
// with a negative page size the statistics are not written.
TEST_F(RamReport, BelowZeroIsUnreadable) {
  values_.table().setInt64("hw.memsize", int64_t{-8589934592});
  std::optional<tvx::Number> size;
  tvx::ErrorRef error;
  EXPECT_FALSE(getRAMSize(size, &error));
  EXPECT_EQ(size, tvx::Number::sint32(-1));
  ASSERT_NE(error, nullptr);
  EXPECT_EQ(error->code(), TarvexErrorSysCtlFailed);

  values_.table().setInt64("hw.pagesize", -4096);
  TarvexRAMStatistics stats{7, 7, 7, 7};
  EXPECT_FALSE(getRAMStatistics(stats, nullptr));
  EXPECT_EQ(stats.wired, 7);
  EXPECT_EQ(stats.free, 7);
}

// Pages times page size in MiB, truncated toward zero: 1000 free pages are 3.90625 MiB.
TEST_F(RamReport, StatisticsInWholeMiB) {
  TarvexRAMStatistics stats{};
  ASSERT_TRUE(getRAMStatistics(stats, nullptr));
  EXPECT_EQ(stats.wired, 1024);
  EXPECT_EQ(stats.free, 3);
  EXPECT_EQ(stats.active, 2);
  EXPECT_EQ(stats.inactive, 1);
}

// A page size far beyond any real one saturates the amounts instead of wrapping them.
TEST_F(RamReport, AbsurdPageSizeSaturates) {
  values_.table().setInt64("hw.pagesize", int64_t{1} << 62);
  tvx::os::vm_statistics_data_t counters{};
  counters.wire_count = 0xFFFFFFFFu;
  counters.free_count = 1;
  values_.source().vmStatistics = std::make_shared<tvx::os::VMStatisticsTable>(counters);
  TarvexRAMStatistics stats{};
  ASSERT_TRUE(getRAMStatistics(stats, nullptr));
  EXPECT_EQ(stats.wired, INT64_MAX);
  EXPECT_EQ(stats.free, int64_t{1} << 42);
  EXPECT_EQ(stats.active, 0);
}

TEST_F(RamReport, StatisticsWithoutPageSizeWriteNothing) {
  values_.table().failProbe("hw.pagesize");
  TarvexRAMStatistics stats{7, 7, 7, 7};
  tvx::ErrorRef error;
  EXPECT_FALSE(TarvexRAMReport::statistics(stats, &error));
  EXPECT_EQ(stats.wired, 7);
  ASSERT_NE(error, nullptr);
  EXPECT_EQ(*tvx::lookup(&error->userInfo(), "Key")->asString(), "hw.pagesize");
}

// A failing host_statistics gives code 3 with the kernel return code behind it, and no record.
TEST_F(RamReport, FailingHostStatistics) {
  tvx::os::faults::inject(tvx::os::faults::Call::HostStatistics, 5);
  TarvexRAMStatistics stats{7, 7, 7, 7};
  tvx::ErrorRef error;
  EXPECT_FALSE(getRAMStatistics(stats, &error));
  EXPECT_EQ(stats.free, 7);
  ASSERT_NE(error, nullptr);
  EXPECT_EQ(error->code(), TarvexErrorIOKit);
  ASSERT_NE(error->underlyingError(), nullptr);
  EXPECT_EQ(error->underlyingError()->code(), 5);
  EXPECT_EQ(error->underlyingError()->localizedDescription(), std::string(tvx::os::mach_error_string(5)));
  EXPECT_FALSE(getRAMStatistics(stats, nullptr));
  EXPECT_EQ(stats.free, 7);
}

TEST_F(RamReport, ReportNumbersMatchTheRecord) {
  tvx::ErrorRef error;
  auto report = TarvexRAMReport::initWithError(&error);
  ASSERT_NE(report, nullptr);
  EXPECT_EQ(error, nullptr);
  EXPECT_EQ(report->total(), tvx::Number::float64(16.0));
  const TarvexRAMStatistics stats = report->stats();
  EXPECT_EQ(tvx::int64Of(report->wired()), stats.wired);
  EXPECT_EQ(tvx::int64Of(report->active()), stats.active);
  EXPECT_EQ(tvx::int64Of(report->inactive()), stats.inactive);
  EXPECT_EQ(tvx::int64Of(report->free()), stats.free);
  EXPECT_EQ(stats.wired, 1024);
}

// Only the statistics failing: the size is still there, the error is the statistics one, the
// amounts are 0.
TEST_F(RamReport, ReportWithFailingStatistics) {
  tvx::os::faults::inject(tvx::os::faults::Call::HostStatistics, 5);
  tvx::ErrorRef error;
  auto report = TarvexRAMReport::initWithError(&error);
  ASSERT_NE(report, nullptr);
  EXPECT_EQ(report->total(), tvx::Number::float64(16.0));
  EXPECT_EQ(tvx::int64Of(report->wired()), 0);
  EXPECT_EQ(report->stats().free, 0);
  ASSERT_NE(error, nullptr);
  EXPECT_EQ(error->code(), TarvexErrorIOKit);
}

// The later failure wins: both failing leaves the statistics error.
TEST_F(RamReport, ReportWithBothFailingKeepsTheLater) {
  values_.table().failProbe("hw.memsize");
  tvx::os::faults::inject(tvx::os::faults::Call::HostStatistics, 5);
  tvx::ErrorRef error;
  auto report = TarvexRAMReport::initWithError(&error);
  EXPECT_EQ(tvx::int64Of(report->total()), -1);
  ASSERT_NE(error, nullptr);
  EXPECT_EQ(error->code(), TarvexErrorIOKit);
}

// Each failed figure keeps its own error: the size its kernel value's, the statistics and the four
// amounts the statistics query's.
TEST_F(RamReport, ReportKeepsEachFiguresError) {
  values_.table().failProbe("hw.memsize");
  tvx::os::faults::inject(tvx::os::faults::Call::HostStatistics, 5);
  auto report = TarvexRAMReport::initWithError(nullptr);
  const auto& failures = report->failures();
  ASSERT_TRUE(failures.contains("total"));
  EXPECT_EQ(failures.at("total")->code(), TarvexErrorSysCtlUnknownKey);
  for (const char* figure : {"stats", "wired", "active", "inactive", "free"}) {
    ASSERT_TRUE(failures.contains(figure)) << figure;
    EXPECT_EQ(failures.at(figure)->code(), TarvexErrorIOKit) << figure;
  }
}

// host_statistics refuses another flavour and a record too small for the counters.
TEST_F(RamReport, HostStatisticsContract) {
  tvx::os::vm_statistics_data_t counters{};
  auto count = tvx::os::HOST_VM_INFO_COUNT;
  auto* info = reinterpret_cast<tvx::os::host_info_t>(&counters);
  EXPECT_NE(tvx::os::host_statistics(tvx::os::mach_host_self(), 3, info, &count), 0);
  count = tvx::os::HOST_VM_INFO_COUNT - 1;
  EXPECT_NE(tvx::os::host_statistics(tvx::os::mach_host_self(), tvx::os::HOST_VM_INFO, info, &count), 0);
  count = tvx::os::HOST_VM_INFO_COUNT;
  EXPECT_EQ(tvx::os::host_statistics(tvx::os::mach_host_self(), tvx::os::HOST_VM_INFO, info, &count), 0);
  EXPECT_EQ(counters.wire_count, 262144u);
}

}  // namespace
