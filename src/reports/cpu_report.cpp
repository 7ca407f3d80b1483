// SPDX-License-Identifier: MIT
// The CPU report: the processor figures, one kernel value each, with their unit conversions and
// fallbacks, and the report that reads every figure once and keeps it unchanged afterwards. The
// free functions do the work; the report's class-level queries and initWithError go through them,
// so that all ways in give the same answers.
#include <tarvex/cpu_report.h>
#include <tarvex/errors.h>
#include <tarvex/sysctl.h>

#include <string>
#include <string_view>

#include "system/sysctl_figures.h"

namespace {

constexpr double kBytesPerMiB = 1048576.0;  // 2^20: dividing by it is exact, as is scaling by 2^-20
// A divisor, not its reciprocal: 10^-9 has no exact double, and multiplying by it turns a round
// 2.4 GHz clock into 2.4000000000000004.
constexpr double kHertzPerGHz = 1000000000.0;

// A numeric figure: the value divided by `divisor` as a floating number, or the integer -1.
bool numericFigure(const char* key, double divisor, std::optional<tvx::Number>& value, tvx::ErrorRef* error) {
  double read = 0;
  if (!tvx::system::sysctlFigureForKey(key, read, error)) {
    value = tvx::Number::sint32(-1);
    return false;
  }
  value = tvx::Number::float64(read / divisor);
  return true;
}

// What a text figure that cannot be read shows.
constexpr std::string_view kUnreadableText = "-";

bool textFigure(const char* key, std::optional<std::string>& value, tvx::ErrorRef* error) {
  if (sysctlNSStringForKey(key, value, error)) return true;
  value.emplace(kUnreadableText);
  return false;
}

// The Mach CPU type numbers the report tells apart (mach/machine.h: CPU_TYPE_X86, CPU_TYPE_POWERPC,
// CPU_TYPE_I860, CPU_TYPE_ARM, and CPU_TYPE_ARM64, which is CPU_TYPE_ARM with the 64-bit ABI flag
// 0x01000000 set).
constexpr double kMachCPUTypeX86 = 7;
constexpr double kMachCPUTypePowerPC = 18;
constexpr double kMachCPUTypeI860 = 15;
constexpr double kMachCPUTypeARM = 12;
constexpr double kMachCPUTypeARM64 = 0x0100000C;

// More levels than any processor has; a larger count is no count the kernel meant.
constexpr double kMostPerformanceLevels = 16;

std::string levelKey(int level, std::string_view field) {
  return "hw.perflevel" + std::to_string(level) + "." + std::string(field);
}

// The kernel names its levels ("Performance", "Efficiency") from macOS 12 on; where it names none,
// level 0 is the fastest and the last the most frugal.
std::string levelName(int level, int levels) {
  std::optional<std::string> name;
  if (sysctlNSStringForKey(levelKey(level, "name").c_str(), name, nullptr) && name && !name->empty()) return *name;
  if (level == 0) return "Performance";
  if (level == levels - 1) return "Efficiency";
  return "Level " + std::to_string(level);
}

}  // namespace

bool getCPUCount(std::optional<tvx::Number>& value, tvx::ErrorRef* error) {
  return numericFigure("hw.packages", 1.0, value, error);
}

bool getCPUCoreCount(std::optional<tvx::Number>& value, tvx::ErrorRef* error) {
  return numericFigure("machdep.cpu.core_count", 1.0, value, error);
}

bool getCPUL2Cache(std::optional<tvx::Number>& value, tvx::ErrorRef* error) {
  return numericFigure("hw.l2cachesize", kBytesPerMiB, value, error);
}

bool getCPUVendor(std::optional<std::string>& value, tvx::ErrorRef* error) {
  return textFigure("machdep.cpu.vendor", value, error);
}

bool getCPUBrand(std::optional<std::string>& value, tvx::ErrorRef* error) {
  return textFigure("machdep.cpu.brand_string", value, error);
}

bool getCPUThreadCount(std::optional<tvx::Number>& value, tvx::ErrorRef* error) {
  return numericFigure("machdep.cpu.thread_count", 1.0, value, error);
}

bool getCPUFrequency(std::optional<tvx::Number>& value, tvx::ErrorRef* error) {
  return numericFigure("hw.cpufrequency", kHertzPerGHz, value, error);
}

bool getCPUL3Cache(std::optional<tvx::Number>& value, tvx::ErrorRef* error) {
  return numericFigure("hw.l3cachesize", kBytesPerMiB, value, error);
}

bool getCPUArchitecture(TarvexCPUArches& value, tvx::ErrorRef* error) {
  double type = 0;
  if (!sysctlDoubleForKey("hw.cputype", type, error)) {
    value = TarvexCPUArchesUnknown;
    return false;
  }
  if (type == kMachCPUTypeX86)
    value = TarvexCPUArchesX86;
  else if (type == kMachCPUTypePowerPC)
    value = TarvexCPUArchesPPC;
  else if (type == kMachCPUTypeI860)
    value = TarvexCPUArchesI860;
  else if (type == kMachCPUTypeARM)
    value = TarvexCPUArchesARM;
  else if (type == kMachCPUTypeARM64)
    value = TarvexCPUArchesARM_64;
  return true;
}

bool getCPUPerformanceLevels(std::vector<TarvexCPUPerformanceLevel>& levels, tvx::ErrorRef* error) {
  levels.clear();
  double count = 0;
  if (!sysctlDoubleForKey("hw.nperflevels", count, error)) return false;
  if (count < 1 || count > kMostPerformanceLevels) {
    if (error) *error = synthesizeErrorWithObjectAndKey(TarvexErrorSysCtlFailed, tvx::Value("hw.nperflevels"), "Key");
    return false;
  }
  const int total = static_cast<int>(count);
  std::vector<TarvexCPUPerformanceLevel> read;
  for (int level = 0; level < total; ++level) {
    double physical = 0;
    double logical = 0;
    if (!sysctlDoubleForKey(levelKey(level, "physicalcpu").c_str(), physical, error) ||
        !sysctlDoubleForKey(levelKey(level, "logicalcpu").c_str(), logical, error))
      return false;
    TarvexCPUPerformanceLevel entry;
    entry.name = levelName(level, total);
    entry.physicalCores = static_cast<int64_t>(physical);
    entry.logicalCores = static_cast<int64_t>(logical);
    // A level without its own L2 figure is still a level; the size is then absent.
    double l2 = 0;
    if (sysctlDoubleForKey(levelKey(level, "l2cachesize").c_str(), l2, nullptr))
      entry.L2Cache = tvx::Number::float64(l2 / kBytesPerMiB);
    read.push_back(std::move(entry));
  }
  levels = std::move(read);
  return true;
}

// ---- The report -----------------------------------------------------------------------------

std::shared_ptr<TarvexCPUReport> TarvexCPUReport::initWithError(tvx::ErrorRef* error) {
  auto report = std::make_shared<TarvexCPUReport>();
  // A figure that fails holds its fallback and keeps its own error; the error out-parameter ends
  // with the last failure. It is the caller's only word of one, so what a reused error object
  // held before goes first.
  if (error) *error = nullptr;
  auto run = [&](const char* figure, auto query, auto& field) {
    tvx::ErrorRef own;
    if (query(field, &own)) return;
    report->failures_.insert_or_assign(figure, own);
    if (error && own) *error = own;
  };
  run("count", getCPUCount, report->count_);
  run("coreCount", getCPUCoreCount, report->coreCount_);
  run("L2Cache", getCPUL2Cache, report->L2Cache_);
  run("vendor", getCPUVendor, report->vendor_);
  run("brand", getCPUBrand, report->brand_);
  run("threadCount", getCPUThreadCount, report->threadCount_);
  run("frequency", getCPUFrequency, report->frequency_);
  run("L3Cache", getCPUL3Cache, report->L3Cache_);
  run("architecture", getCPUArchitecture, report->architecture_);
  return report;
}
