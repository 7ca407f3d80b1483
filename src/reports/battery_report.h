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

// What tells a battery that counts in percent from one whose full charge is small in mAh.
struct PercentEvidence {
  int32_t maxCapacity = 0;
  int32_t designCapacity = 0;  // always in mAh
  int32_t currentCapacity = 0;
  // "AppleRawMaxCapacity" or "NominalChargeCapacity" is there: the battery keeps its mAh figures
  // under keys of their own, as those that count in percent do.
  bool milliampereHoursBeside = false;
};

// Whether the battery reports its capacities as percentages: "MaxCapacity" at most 100 while the
// design capacity is above 100, and either a raw mAh figure stands beside them or
// "CurrentCapacity" is at most 100 too. A worn battery whose full charge fell to 90 mAh keeps a
// current charge in mAh that no percentage reaches, and no raw figure.
[[nodiscard]] bool capacitiesArePercentages(const PercentEvidence& battery);

// Hundredths of a degree Celsius to degrees Celsius.
[[nodiscard]] Number batteryTemperature(double hundredthsCelsius);

// Milliamperes and millivolts to watts; a discharge (negative current) gives a negative power.
[[nodiscard]] Number batteryPower(double milliamperes, double millivolts);

}  // namespace tvx::reports
