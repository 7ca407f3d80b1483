// The RAM report: the installed size and one reading of the memory use, kept unchanged.
#include <tarvex/ram_report.h>

std::shared_ptr<TarvexRAMReport> TarvexRAMReport::initWithError(tvx::ErrorRef* error) {
  auto report = std::make_shared<TarvexRAMReport>();
  // Neither result is examined: each failure shows in its fallback and in the error out-parameter.
  getRAMSize(report->total_, error);
  TarvexRAMStatistics stats{};
  getRAMStatistics(stats, error);
  report->stats_ = stats;
  report->wired_ = tvx::Number::sint64(stats.wired);
  report->active_ = tvx::Number::sint64(stats.active);
  report->inactive_ = tvx::Number::sint64(stats.inactive);
  report->free_ = tvx::Number::sint64(stats.free);
  return report;
}
