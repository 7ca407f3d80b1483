// SPDX-License-Identifier: MIT
// TarvexBatteryReport: the machine's battery. Presence, charge and power state, capacities,
// voltage, current, cycle counts, maker, serial number and manufacture date, and the derived
// health (percent of design capacity), temperature (degrees Celsius), power (watts) and age (days).
//
// The report reads the battery when it is made; update() reads it again. The identity (design
// cycle count, serial, model, maker, manufacture date) keeps its first values. A host that
// refreshes a report on one thread while reading it on another orders the two itself.
#pragma once

#include <tarvex/export.h>
#include <tarvex/types.h>
#include <tarvex/values.h>

#include <cstdint>
#include <memory>
#include <optional>
#include <string>

// The battery's capacities in mAh where it gives them. Recent batteries (Apple silicon, and Intel
// laptops on recent systems) report "CurrentCapacity" and "MaxCapacity" as percentages and keep
// the mAh figures under other keys; older ones report both in mAh.
struct TarvexBatteryCapacities {
  // Whether currentCapacity and maxCapacity are percentages: "MaxCapacity" is there and at most
  // 100 while "DesignCapacity" is above 100, and "AppleRawMaxCapacity" or "NominalChargeCapacity"
  // stands beside them or "CurrentCapacity" is at most 100 too.
  bool percentages = false;
  std::optional<tvx::Number> designCapacity;         // "DesignCapacity"
  std::optional<tvx::Number> rawCurrentCapacity;     // "AppleRawCurrentCapacity"
  std::optional<tvx::Number> rawMaxCapacity;         // "AppleRawMaxCapacity"
  std::optional<tvx::Number> nominalChargeCapacity;  // "NominalChargeCapacity"
};

class TARVEX_API TarvexBatteryReport : public tvx::Object {
 public:
  // Reads the battery through the given registry master port; 0 obtains one. Absent when the port
  // cannot be obtained (code 1), the machine has no battery (code 2 "Battery") or its properties
  // cannot be read (code 4). The error out-parameter is emptied first, so a made report leaves it
  // empty.
  static std::shared_ptr<TarvexBatteryReport> initWithMasterPort(uint32_t masterPort, tvx::ErrorRef* error);

  ~TarvexBatteryReport() override;
  TarvexBatteryReport(const TarvexBatteryReport&) = delete;
  TarvexBatteryReport& operator=(const TarvexBatteryReport&) = delete;

  // Reads the battery's properties again; a failure leaves every value as it was.
  bool batteryDetailsWithError(tvx::ErrorRef* error);
  // Reads the battery again, dropping any error.
  void update();
  // Releases the registry entry the report holds. Also done when the report is destroyed.
  void finalize();

  std::optional<tvx::Number> designedCycleCount() const { return designedCycleCount_; }
  std::optional<std::string> serial() const { return serial_; }
  std::optional<std::string> model() const { return model_; }
  std::optional<std::string> manufacturer() const { return manufacturer_; }
  // Absent when the battery stored no valid date (a month or day of 0).
  std::optional<tvx::Date> manufactureDate() const { return manufactureDate_; }
  bool isPresent() const { return isPresent_; }
  bool isFull() const { return isFull_; }
  bool isCharging() const { return isCharging_; }
  bool isACConnected() const { return isACConnected_; }
  std::optional<tvx::Number> amperage() const { return amperage_; }  // mA
  // mAh, or percent where capacities().percentages says so.
  std::optional<tvx::Number> currentCapacity() const { return currentCapacity_; }
  std::optional<tvx::Number> maxCapacity() const { return maxCapacity_; }
  // Read on every refresh, with the values above.
  const TarvexBatteryCapacities& capacities() const { return capacities_; }
  std::optional<tvx::Number> voltage() const { return voltage_; }  // mV
  std::optional<tvx::Number> cycleCount() const { return cycleCount_; }
  // Percent of the design capacity: of "MaxCapacity", or of "AppleRawMaxCapacity" where
  // "MaxCapacity" is a percentage. Absent when the design capacity is 0 or unknown, and when the
  // full-charge capacity is a percentage with no mAh figure beside it.
  std::optional<tvx::Number> health() const { return health_; }
  std::optional<tvx::Number> temperature() const { return temperature_; }  // degrees Celsius
  std::optional<tvx::Number> power() const { return power_; }              // watts
  // Whole days since manufacture; absent without a manufacture date.
  std::optional<tvx::Number> age() const { return age_; }

 private:
  TarvexBatteryReport() = default;

  uint32_t masterPort_ = 0;
  uint32_t batEntry_ = 0;
  bool firstRunDoneForBattery_ = false;
  std::shared_ptr<const tvx::Dictionary> batteryRawDict_;
  bool isPresent_ = false;
  bool isFull_ = false;
  bool isCharging_ = false;
  bool isACConnected_ = false;
  std::optional<tvx::Number> designedCycleCount_;
  std::optional<std::string> serial_;
  std::optional<std::string> model_;
  std::optional<std::string> manufacturer_;
  std::optional<tvx::Date> manufactureDate_;
  std::optional<tvx::Number> amperage_;
  std::optional<tvx::Number> currentCapacity_;
  std::optional<tvx::Number> maxCapacity_;
  TarvexBatteryCapacities capacities_;
  std::optional<tvx::Number> voltage_;
  std::optional<tvx::Number> cycleCount_;
  std::optional<tvx::Number> health_;
  std::optional<tvx::Number> temperature_;
  std::optional<tvx::Number> power_;
  std::optional<tvx::Number> age_;
};
