// The CPU report: every processor figure read once, kept unchanged afterwards.
#include <tarvex/cpu_report.h>

std::shared_ptr<TarvexCPUReport> TarvexCPUReport::initWithError(tvx::ErrorRef* error) {
  auto report = std::make_shared<TarvexCPUReport>();
  // The results are not examined: a figure that fails holds its fallback, and the error
  // out-parameter ends with the last failure.
  getCPUCount(report->count_, error);
  getCPUCoreCount(report->coreCount_, error);
  getCPUL2Cache(report->L2Cache_, error);
  getCPUVendor(report->vendor_, error);
  getCPUBrand(report->brand_, error);
  getCPUThreadCount(report->threadCount_, error);
  getCPUFrequency(report->frequency_, error);
  getCPUL3Cache(report->L3Cache_, error);
  getCPUArchitecture(report->architecture_, error);
  return report;
}
