// SPDX-License-Identifier: MIT
// A host that hands one error object to several report makers: a report made without a failure
// leaves the object empty, whatever an earlier call stored there, since for a report that is
// always made (CPU, RAM) or made with parts missing (platform) the error object is the only word
// of a failure.
#include <gtest/gtest.h>
#include <tarvex/battery_report.h>
#include <tarvex/cpu_report.h>
#include <tarvex/errors.h>
#include <tarvex/platform_report.h>
#include <tarvex/ram_report.h>

#include "support/mac_machine.h"
#include "support/row_name.h"
#include "support/scoped_source.h"

namespace {

using tvx::testing::PrintTo;

struct ReportRow {
  const char* name;
  bool (*make)(tvx::ErrorRef* error);  // whether the report was made
};

const ReportRow kReportRows[] = {
    {"CPU", [](tvx::ErrorRef* error) { return TarvexCPUReport::initWithError(error) != nullptr; }},
    {"RAM", [](tvx::ErrorRef* error) { return TarvexRAMReport::initWithError(error) != nullptr; }},
    {"Platform", [](tvx::ErrorRef* error) { return TarvexPlatformReport::initWithMasterPort(0, error) != nullptr; }},
    {"Battery", [](tvx::ErrorRef* error) { return TarvexBatteryReport::initWithMasterPort(0, error) != nullptr; }},
};

class ReusedError : public ::testing::TestWithParam<ReportRow> {
 protected:
  tvx::testing::ScopedSource machine_{tvx::testing::macMachine()};
};

TEST_P(ReusedError, IsEmptiedByAReportMadeWithoutFailure) {
  tvx::ErrorRef error = synthesizeError(TarvexErrorComponentNotAvailable);
  ASSERT_TRUE(GetParam().make(&error));
  EXPECT_EQ(error, nullptr) << "the earlier call's failure is still there";
}

INSTANTIATE_TEST_SUITE_P(Reports, ReusedError, ::testing::ValuesIn(kReportRows), tvx::testing::RowName());

}  // namespace
