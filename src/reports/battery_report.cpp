// SPDX-License-Identifier: MIT
// The battery report: the power-source service of the registry, read once for the battery's
// identity and again on every refresh, and the figures derived from its raw values (health,
// temperature, power, age).
#include "reports/battery_report.h"

#include <tarvex/battery_report.h>

#include <limits>

#include "foundation/dates.h"
#include "os/fault_injection.h"
#include "os/registry.h"
#include "system/registry_access.h"

namespace tvx::reports {

namespace {
// A percentage's top; no battery holds as little as 100 mAh.
constexpr int32_t kWholeCharge = 100;
}  // namespace

std::optional<Number> batteryHealth(int32_t fullChargeCapacity, int32_t designCapacity) {
  if (designCapacity == 0) return std::nullopt;
  // In 64 bits, so that 100 × capacity cannot overflow.
  const int64_t percent = int64_t{100} * fullChargeCapacity / designCapacity;
  if (percent < std::numeric_limits<int32_t>::min() || percent > std::numeric_limits<int32_t>::max())
    return Number::sint64(percent);
  return Number::sint32(static_cast<int32_t>(percent));
}

bool capacitiesArePercentages(const PercentEvidence& battery) {
  if (battery.maxCapacity > kWholeCharge || battery.designCapacity <= kWholeCharge) return false;
  return battery.milliampereHoursBeside || battery.currentCapacity <= kWholeCharge;
}

Number batteryTemperature(double hundredthsCelsius) { return Number::float64(hundredthsCelsius / 100.0); }

Number batteryPower(double milliamperes, double millivolts) {
  return Number::float64(milliamperes / 1000.0 * millivolts / 1000.0);
}

}  // namespace tvx::reports

using namespace tvx::reports;
using namespace tvx::system;

std::shared_ptr<TarvexBatteryReport> TarvexBatteryReport::initWithMasterPort(uint32_t masterPort,
                                                                             tvx::ErrorRef* error) {
  // Like the other reports', the error out-parameter tells of this making only.
  if (error) *error = nullptr;
  const auto port = resolveMasterPort(masterPort, error);
  if (!port) return nullptr;
  std::shared_ptr<TarvexBatteryReport> report(new TarvexBatteryReport());
  report->masterPort_ = *port;
  if (!report->batteryDetailsWithError(error)) return nullptr;
  return report;
}

TarvexBatteryReport::~TarvexBatteryReport() { finalize(); }

bool TarvexBatteryReport::batteryDetailsWithError(tvx::ErrorRef* error) {
  // The entry of the first successful read is kept for every refresh.
  auto properties =
      firstRunDoneForBattery_
          ? readAllProperties(batEntry_, error)
          : adoptAndRead(batEntry_, firstServiceOfClass(masterPort_, "IOPMPowerSource"), "Battery", error);
  if (!properties) return false;
  batteryRawDict_ = properties;
  const tvx::Dictionary* dict = properties.get();
  auto value = [dict](std::string_view key) { return tvx::lookup(dict, key); };

  // The battery's identity does not change while it is installed.
  if (!firstRunDoneForBattery_) {
    manufactureDate_ = batteryManufactureDate(static_cast<uint32_t>(int32Value(value("ManufactureDate"))));
    designedCycleCount_ = storedNumber(value("DesignCycleCount9C"));
    serial_ = storedString(value("BatterySerialNumber"));
    model_ = storedString(value("DeviceName"));
    manufacturer_ = storedString(value("Manufacturer"));
    firstRunDoneForBattery_ = true;
  }

  isPresent_ = boolValue(value("BatteryInstalled"));
  isFull_ = boolValue(value("FullyCharged"));
  isCharging_ = boolValue(value("IsCharging"));
  isACConnected_ = boolValue(value("ExternalConnected"));
  amperage_ = storedNumber(value("Amperage"));
  currentCapacity_ = storedNumber(value("CurrentCapacity"));
  maxCapacity_ = storedNumber(value("MaxCapacity"));
  voltage_ = storedNumber(value("Voltage"));
  cycleCount_ = storedNumber(value("CycleCount"));

  const int32_t designCapacity = int32Value(value("DesignCapacity"));
  // A battery without "MaxCapacity" has no percentage: its health is computed from 0, as for
  // any missing key.
  capacities_.percentages =
      value("MaxCapacity") && capacitiesArePercentages({.maxCapacity = int32Value(value("MaxCapacity")),
                                                        .designCapacity = designCapacity,
                                                        .currentCapacity = int32Value(value("CurrentCapacity")),
                                                        .milliampereHoursBeside = value("AppleRawMaxCapacity") ||
                                                                                  value("NominalChargeCapacity")});
  capacities_.designCapacity = storedNumber(value("DesignCapacity"));
  capacities_.rawCurrentCapacity = storedNumber(value("AppleRawCurrentCapacity"));
  capacities_.rawMaxCapacity = storedNumber(value("AppleRawMaxCapacity"));
  capacities_.nominalChargeCapacity = storedNumber(value("NominalChargeCapacity"));
  // A percentage over mAh would give a health of 2 %: such a battery is measured by its mAh
  // full-charge capacity, and has no health figure without one. Where "MaxCapacity" is in mAh it
  // is the full-charge capacity, also when the battery gives a raw figure beside it.
  if (!capacities_.percentages)
    health_ = batteryHealth(int32Value(value("MaxCapacity")), designCapacity);
  else if (const tvx::Value* fullCharge = value("AppleRawMaxCapacity"))
    health_ = batteryHealth(int32Value(fullCharge), designCapacity);
  else
    health_.reset();
  temperature_ = batteryTemperature(floatingValue(value("Temperature")));
  power_ = batteryPower(floatingValue(value("Amperage")), floatingValue(value("Voltage")));
  const auto days = manufactureDate_ ? tvx::wholeDaysBetween(*manufactureDate_, tvx::os::faults::now()) : std::nullopt;
  age_ = days ? std::optional(tvx::Number::sint64(*days)) : std::nullopt;
  return true;
}

void TarvexBatteryReport::update() { (void)batteryDetailsWithError(nullptr); }

// The entry is owned here to be released, and 0 left behind, so that the destructor's call after
// this one releases nothing twice.
void TarvexBatteryReport::finalize() { tvx::os::RegistryHandle::adopt(batEntry_).reset(); }
