// Derived battery figures.
#include "reports/battery_figures.h"

#include <limits>

namespace tvx::reports {

std::optional<Number> batteryHealth(int32_t fullChargeCapacity, int32_t designCapacity) {
  if (designCapacity == 0) return std::nullopt;
  // In 64 bits, so that 100 × capacity cannot overflow.
  const int64_t percent = int64_t{100} * fullChargeCapacity / designCapacity;
  if (percent < std::numeric_limits<int32_t>::min() || percent > std::numeric_limits<int32_t>::max())
    return Number::sint64(percent);
  return Number::sint32(static_cast<int32_t>(percent));
}

Number batteryTemperature(double hundredthsCelsius) { return Number::float64(hundredthsCelsius / 100.0); }

Number batteryPower(double milliamperes, double millivolts) {
  return Number::float64(milliamperes / 1000.0 * millivolts / 1000.0);
}

}  // namespace tvx::reports
