// The processor figures, one kernel value each, with their unit conversions and fallbacks.
#include <tarvex/cpu_report.h>
#include <tarvex/sysctl.h>

#include <string>
#include <string_view>

namespace {

constexpr double kBytesPerMiB = 1048576.0;  // 2^20: dividing by it is exact, as is scaling by 2^-20
// A divisor, not its reciprocal: 10^-9 has no exact double, and multiplying by it turns a round
// 2.4 GHz clock into 2.4000000000000004.
constexpr double kHertzPerGHz = 1000000000.0;

// A numeric figure: the value divided by `divisor` as a floating number, or the integer -1.
bool numericFigure(const char* key, double divisor, std::optional<tvx::Number>& value,
                   tvx::ErrorRef* error) {
  double read = 0;
  if (!sysctlDoubleForKey(key, read, error)) {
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
  return true;
}
