// SPDX-License-Identifier: MIT
// The memory: installed size (GiB, from "hw.memsize") and the current wired, active, inactive and
// free amounts (MiB, from the host's virtual-memory statistics).
//
// As with the CPU report, the free functions do the work, the class-level queries of
// TarvexRAMReport forward to them, and a report made with initWithError runs both once.
#pragma once

#include <tarvex/export.h>
#include <tarvex/types.h>
#include <tarvex/values.h>

#include <memory>
#include <optional>

// A floating number of GiB, or the integer -1 when the size cannot be read.
TARVEX_API bool getRAMSize(std::optional<tvx::Number>& value, tvx::ErrorRef* error);
// The four amounts in MiB, truncated toward zero. On failure `value` is not written: the page
// size failing gives the kernel-value error, the statistics failing an error of code
// TarvexErrorIOKit carrying the kernel return code.
TARVEX_API bool getRAMStatistics(TarvexRAMStatistics& value, tvx::ErrorRef* error);

class TARVEX_API TarvexRAMReport : public tvx::Object {
 public:
  // Runs both queries once; the report is always made. A failed statistics query leaves the
  // record and the four amounts 0. The error out-parameter holds the later failure, and is
  // emptied when neither failed; failures() holds the error of each figure.
  static std::shared_ptr<TarvexRAMReport> initWithError(tvx::ErrorRef* error);

  static bool size(std::optional<tvx::Number>& value, tvx::ErrorRef* error) { return getRAMSize(value, error); }
  static bool statistics(TarvexRAMStatistics& value, tvx::ErrorRef* error) { return getRAMStatistics(value, error); }

  const std::optional<tvx::Number>& wired() const { return wired_; }
  const std::optional<tvx::Number>& active() const { return active_; }
  const std::optional<tvx::Number>& inactive() const { return inactive_; }
  const std::optional<tvx::Number>& free() const { return free_; }
  const std::optional<tvx::Number>& total() const { return total_; }
  TarvexRAMStatistics stats() const { return stats_; }
  // The error of each figure whose query failed, by property name: "total", or "stats" with the
  // four amounts ("wired", "active", "inactive", "free") it gives; a figure that was read has none.
  const tvx::FigureErrors& failures() const { return failures_; }

 private:
  std::optional<tvx::Number> wired_;
  std::optional<tvx::Number> active_;
  std::optional<tvx::Number> inactive_;
  std::optional<tvx::Number> free_;
  std::optional<tvx::Number> total_;
  TarvexRAMStatistics stats_{};
  tvx::FigureErrors failures_;
};
