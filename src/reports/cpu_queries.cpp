// The processor figures, one kernel value each, with their unit conversions and fallbacks.
#include <tarvex/cpu_report.h>
#include <tarvex/sysctl.h>

#include <string>
#include <string_view>

namespace {

constexpr double kBytesToMiB = 9.5367431640625e-07;  // 2^-20
constexpr double kHertzToGHz = 1.0 / 1000000000.0;

// A numeric figure: the value times `scale` as a floating number, or the integer -1.
bool numericFigure(const char* key, double scale, std::optional<tvx::Number>& value, tvx::ErrorRef* error) {
  double read = 0;
  if (!sysctlDoubleForKey(key, read, error)) {
    value = tvx::Number::sint32(-1);
    return false;
  }
  value = tvx::Number::float64(read * scale);
  return true;
}

// What a text figure that cannot be read shows.
constexpr std::string_view kUnreadableText = "-";

bool textFigure(const char* key, std::optional<std::string>& value, tvx::ErrorRef* error) {
  if (sysctlNSStringForKey(key, value, error)) return true;
  value.emplace(kUnreadableText);
  return false;
}

// The Mach CPU type numbers the report tells apart.
constexpr double kMachCPUTypeX86 = 7;
constexpr double kMachCPUTypePowerPC = 18;
constexpr double kMachCPUTypeI860 = 15;

}  // namespace

bool getCPUCount(std::optional<tvx::Number>& value, tvx::ErrorRef* error) {
  return numericFigure("hw.packages", 1.0, value, error);
}

bool getCPUCoreCount(std::optional<tvx::Number>& value, tvx::ErrorRef* error) {
  return numericFigure("machdep.cpu.core_count", 1.0, value, error);
}

bool getCPUL2Cache(std::optional<tvx::Number>& value, tvx::ErrorRef* error) {
  return numericFigure("hw.l2cachesize", kBytesToMiB, value, error);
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
  return numericFigure("hw.cpufrequency", kHertzToGHz, value, error);
}

bool getCPUL3Cache(std::optional<tvx::Number>& value, tvx::ErrorRef* error) {
  return numericFigure("hw.l3cachesize", kBytesToMiB, value, error);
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
  return true;
}
