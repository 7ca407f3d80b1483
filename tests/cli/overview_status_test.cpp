// SPDX-License-Identifier: MIT
// The exit status of a command from the reports it shows: a command answers its report's status; the
// overview counts only a report that failed, not one the machine has no part for.
#include <gtest/gtest.h>
#include <tarvex/errors.h>

#include <sstream>

#include "cli.h"
#include "support/row_name.h"

namespace {

using tarvex_cli::Command;
using tarvex_cli::Report;
using tarvex_cli::ReportOutput;

Report made() {
  return {"made", [] { return tarvex_cli::madeReport(nlohmann::json::object(), "Made\n"); }};
}

Report failedWith(TarvexError code) {
  return {"failed", [code] { return tarvex_cli::failedReport("Failed", synthesizeError(code)); }};
}

struct StatusRow {
  const char* name;
  std::vector<Report> reports;
  bool overview;
  int expected;
};

class OverviewStatus : public ::testing::TestWithParam<StatusRow> {};

TEST_P(OverviewStatus, CountsOnlyReportsThatFailed) {
  const auto& row = GetParam();
  Command command{nullptr, row.reports, row.overview};
  std::ostringstream out;
  std::ostringstream err;
  EXPECT_EQ(tarvex_cli::showReports(command, {}, out, err), row.expected);
  EXPECT_NE(out.str().find("Made"), std::string::npos) << "every report that was made is shown";
}

INSTANTIATE_TEST_SUITE_P(
    Rows, OverviewStatus,
    ::testing::Values(StatusRow{"allMade", {made(), made()}, true, 0},
                      StatusRow{"partNotThere", {made(), failedWith(TarvexErrorComponentNotAvailable)}, true, 0},
                      StatusRow{"registryUnreadable", {made(), failedWith(TarvexErrorNoMasterPort)}, true, 1},
                      StatusRow{"readFailed", {failedWith(TarvexErrorSysCtlFailed), made()}, true, 1},
                      StatusRow{
                          "oneCommandsMissingPart", {made(), failedWith(TarvexErrorComponentNotAvailable)}, false, 1}),
    tvx::testing::RowName{});

}  // namespace
