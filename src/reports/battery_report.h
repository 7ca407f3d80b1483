// SPDX-License-Identifier: MIT
// The figures the battery report derives from the registry's raw values. The report itself is
// public (<tarvex/battery_report.h>); these conversions are declared here so that their rules
// can be checked on their own, away from a registry.
#pragma once

#include <tarvex/values.h>

#include <cstdint>
#include <optional>

namespace tvx::reports {

// Full-charge capacity as a whole percentage of the design capacity, truncated toward zero.
// Absent when the design capacity is 0: a battery that does not say what it was built for has no
// health figure.
[[nodiscard]] std::optional<Number> batteryHealth(int32_t fullChargeCapacity, int32_t designCapacity);

// Whether the battery reports its capacities as percentages: "MaxCapacity" at most 100 while the
// design capacity, always in mAh, is above 100.
[[nodiscard]] bool capacitiesArePercentages(int32_t maxCapacity, int32_t designCapacity);

// Hundredths of a degree Celsius to degrees Celsius.
[[nodiscard]] Number batteryTemperature(double hundredthsCelsius);

// Milliamperes and millivolts to watts; a discharge (negative current) gives a negative power.
[[nodiscard]] Number batteryPower(double milliamperes, double millivolts);

}  // namespace tvx::reports
