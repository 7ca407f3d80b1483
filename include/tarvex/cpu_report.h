// SPDX-License-Identifier: MIT
// The processor: package, core and thread counts, frequency, cache sizes, vendor, brand and
// architecture, each from one named kernel value.
//
// Three ways in give the same answers: the free functions (which do the work), the class-level
// queries of TarvexCPUReport (which forward to them), and a report made with initWithError, which
// runs all nine once. A figure that cannot be read comes back as a fallback (the integer -1, the
// text "-", TarvexCPUArchesUnknown) with the result false; successful figures are floating numbers.
#pragma once

#include <tarvex/export.h>
#include <tarvex/types.h>
#include <tarvex/values.h>

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

TARVEX_API bool getCPUCount(std::optional<tvx::Number>& value, tvx::ErrorRef* error);
TARVEX_API bool getCPUCoreCount(std::optional<tvx::Number>& value, tvx::ErrorRef* error);
// MiB.
TARVEX_API bool getCPUL2Cache(std::optional<tvx::Number>& value, tvx::ErrorRef* error);
TARVEX_API bool getCPUVendor(std::optional<std::string>& value, tvx::ErrorRef* error);
TARVEX_API bool getCPUBrand(std::optional<std::string>& value, tvx::ErrorRef* error);
TARVEX_API bool getCPUThreadCount(std::optional<tvx::Number>& value, tvx::ErrorRef* error);
// GHz.
TARVEX_API bool getCPUFrequency(std::optional<tvx::Number>& value, tvx::ErrorRef* error);
// MiB.
TARVEX_API bool getCPUL3Cache(std::optional<tvx::Number>& value, tvx::ErrorRef* error);
// Maps the Mach CPU types of x86, PowerPC, i860, ARM and ARM64. Any other type succeeds without
// writing `value`; a failed read writes TarvexCPUArchesUnknown.
TARVEX_API bool getCPUArchitecture(TarvexCPUArches& value, tvx::ErrorRef* error);

// One performance level of a processor whose cores are not all alike: Apple silicon's performance
// and efficiency clusters, Intel's P-cores and E-cores. Level 0 is the fastest.
struct TarvexCPUPerformanceLevel {
  std::string name;  // "Performance", "Efficiency"
  int64_t physicalCores = 0;
  int64_t logicalCores = 0;
  // MiB of one of the level's L2 caches, as getCPUL2Cache converts it; absent when the kernel
  // does not say.
  std::optional<tvx::Number> L2Cache;
};

// The levels of "hw.nperflevels" with their "hw.perflevelN.physicalcpu", ".logicalcpu",
// ".l2cachesize" and ".name" (a level without a name is called Performance when it is the first
// and Efficiency when it is the last). A machine with one kind of core answers one level. Fails,
// with an empty list and the error of the failed read, when the count or a level's core counts
// cannot be read; a count outside 1 to 16 fails with TarvexErrorSysCtlFailed.
TARVEX_API bool getCPUPerformanceLevels(std::vector<TarvexCPUPerformanceLevel>& levels, tvx::ErrorRef* error);

class TARVEX_API TarvexCPUReport : public tvx::Object {
 public:
  // Runs every query once. The report is always made; the error out-parameter then holds the
  // error of the last query that failed, in the order count, coreCount, L2Cache, vendor, brand,
  // threadCount, frequency, L3Cache, architecture, and failures() the error of each. The error
  // out-parameter is emptied when none failed (a reused error object keeps no earlier failure).
  static std::shared_ptr<TarvexCPUReport> initWithError(tvx::ErrorRef* error);

  static bool count(std::optional<tvx::Number>& value, tvx::ErrorRef* error) { return getCPUCount(value, error); }
  static bool coreCount(std::optional<tvx::Number>& value, tvx::ErrorRef* error) {
    return getCPUCoreCount(value, error);
  }
  static bool L2Cache(std::optional<tvx::Number>& value, tvx::ErrorRef* error) { return getCPUL2Cache(value, error); }
  static bool vendor(std::optional<std::string>& value, tvx::ErrorRef* error) { return getCPUVendor(value, error); }
  static bool brand(std::optional<std::string>& value, tvx::ErrorRef* error) { return getCPUBrand(value, error); }
  static bool threadCount(std::optional<tvx::Number>& value, tvx::ErrorRef* error) {
    return getCPUThreadCount(value, error);
  }
  static bool frequency(std::optional<tvx::Number>& value, tvx::ErrorRef* error) {
    return getCPUFrequency(value, error);
  }
  static bool L3Cache(std::optional<tvx::Number>& value, tvx::ErrorRef* error) { return getCPUL3Cache(value, error); }
  static bool architecture(TarvexCPUArches& value, tvx::ErrorRef* error) { return getCPUArchitecture(value, error); }
  // Asked on its own: the report's figures are those above, read once by initWithError.
  static bool performanceLevels(std::vector<TarvexCPUPerformanceLevel>& levels, tvx::ErrorRef* error) {
    return getCPUPerformanceLevels(levels, error);
  }

  TarvexCPUArches architecture() const { return architecture_; }
  const std::optional<std::string>& brand() const { return brand_; }
  const std::optional<std::string>& vendor() const { return vendor_; }
  const std::optional<tvx::Number>& count() const { return count_; }
  const std::optional<tvx::Number>& coreCount() const { return coreCount_; }
  const std::optional<tvx::Number>& threadCount() const { return threadCount_; }
  const std::optional<tvx::Number>& frequency() const { return frequency_; }
  const std::optional<tvx::Number>& L2Cache() const { return L2Cache_; }
  const std::optional<tvx::Number>& L3Cache() const { return L3Cache_; }
  // The error of each figure whose query failed, by property name; a figure that was read has none.
  const tvx::FigureErrors& failures() const { return failures_; }

 private:
  // A CPU type without a mapping leaves the field Unknown rather than an arbitrary value.
  TarvexCPUArches architecture_ = TarvexCPUArchesUnknown;
  std::optional<std::string> brand_;
  std::optional<std::string> vendor_;
  std::optional<tvx::Number> count_;
  std::optional<tvx::Number> coreCount_;
  std::optional<tvx::Number> threadCount_;
  std::optional<tvx::Number> frequency_;
  std::optional<tvx::Number> L2Cache_;
  std::optional<tvx::Number> L3Cache_;
  tvx::FigureErrors failures_;
};
