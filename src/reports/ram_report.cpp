// SPDX-License-Identifier: MIT
// The RAM report: the installed memory in GiB and the page counters of the virtual-memory system
// in MiB, and the report that takes one reading of both and keeps it unchanged. As for the CPU,
// the free functions do the work and the report goes through them.
#include <tarvex/errors.h>
#include <tarvex/ram_report.h>
#include <tarvex/sysctl.h>

#include "os/vm_statistics.h"
#include "system/sysctl_figures.h"

namespace {
constexpr double kBytesToGiB = 9.313225746154785e-10;  // 2^-30
constexpr double kBytesToMiB = 9.5367431640625e-07;    // 2^-20

// Truncated toward zero, and saturating: the page size of a damaged dump could carry the product
// past the 64-bit range, where a plain conversion is undefined.
int64_t pagesToMiB(tvx::os::natural_t pages, double pageSize) {
  return tvx::Number::float64(static_cast<double>(pages) * pageSize * kBytesToMiB).int64Value();
}
}  // namespace

bool getRAMSize(std::optional<tvx::Number>& value, tvx::ErrorRef* error) {
  double bytes = 0;
  if (!tvx::system::sysctlFigureForKey("hw.memsize", bytes, error)) {
    value = tvx::Number::sint32(-1);
    return false;
  }
  value = tvx::Number::float64(bytes * kBytesToGiB);
  return true;
}

bool getRAMStatistics(TarvexRAMStatistics& value, tvx::ErrorRef* error) {
  // The size of the pages the host statistics count.
  double pageSize = 0;
  if (!tvx::system::sysctlFigureForKey("hw.pagesize", pageSize, error)) return false;

  tvx::os::vm_statistics_data_t counters{};
  tvx::os::mach_msg_type_number_t count = tvx::os::HOST_VM_INFO_COUNT;
  const tvx::os::kern_return_t status = tvx::os::host_statistics(
      tvx::os::mach_host_self(), tvx::os::HOST_VM_INFO, reinterpret_cast<tvx::os::host_info_t>(&counters), &count);
  if (status != 0) {
    if (error) *error = synthesizeErrorExtIO(TarvexErrorIOKit, status);
    return false;
  }
  value.wired = pagesToMiB(counters.wire_count, pageSize);
  value.active = pagesToMiB(counters.active_count, pageSize);
  value.inactive = pagesToMiB(counters.inactive_count, pageSize);
  value.free = pagesToMiB(counters.free_count, pageSize);
  return true;
}

// ---- The report -----------------------------------------------------------------------------

std::shared_ptr<TarvexRAMReport> TarvexRAMReport::initWithError(tvx::ErrorRef* error) {
  auto report = std::make_shared<TarvexRAMReport>();
  // Each failure shows in its fallback, in failures() and in the error out-parameter, which
  // therefore starts empty, whatever a reused error object held.
  if (error) *error = nullptr;
  tvx::ErrorRef own;
  if (!getRAMSize(report->total_, &own)) report->failures_.insert_or_assign("total", own);
  if (error && own) *error = own;
  TarvexRAMStatistics stats{};
  own = nullptr;
  if (!getRAMStatistics(stats, &own))
    for (const char* figure : {"stats", "wired", "active", "inactive", "free"})
      report->failures_.insert_or_assign(figure, own);
  if (error && own) *error = own;
  report->stats_ = stats;
  report->wired_ = tvx::Number::sint64(stats.wired);
  report->active_ = tvx::Number::sint64(stats.active);
  report->inactive_ = tvx::Number::sint64(stats.inactive);
  report->free_ = tvx::Number::sint64(stats.free);
  return report;
}
