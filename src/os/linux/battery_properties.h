// A Linux battery's readings turned into the properties of a Mac's smart battery, in a Mac's
// units. Linux gives µAh, µWh, µV, µA, µW and tenths of a degree; a Mac's battery service gives
// mAh, mV, mA (negative while discharging) and hundredths of a degree.
#pragma once

#include <cstdint>
#include <optional>
#include <string>

#include <tarvex/values.h>

namespace tvx::os::linux_sysfs {

// The files of one sys/class/power_supply/<name> of type Battery, each absent when the driver does
// not provide it or it holds no number.
struct BatteryReadings {
  std::optional<int64_t> present;
  std::optional<std::string> status;  // "Charging", "Discharging", "Full", "Not charging", ...
  std::optional<int64_t> chargeNow, chargeFull, chargeFullDesign;  // µAh
  std::optional<int64_t> energyNow, energyFull, energyFullDesign;  // µWh
  std::optional<int64_t> voltageNow, voltageMinDesign;             // µV (voltage_avg when no _now)
  std::optional<int64_t> currentNow;                               // µA (current_avg when no _now)
  std::optional<int64_t> powerNow;                                 // µW
  std::optional<int64_t> cycleCount;
  std::optional<int64_t> temperature;  // tenths of a degree Celsius
  std::optional<int64_t> manufactureYear, manufactureMonth, manufactureDay;
  std::optional<std::string> manufacturer, modelName, serialNumber;
};

// The properties of the battery's "AppleSmartBattery" entry. Keys the readings do not support are
// left out; "ExternalConnected" only when the machine reports any external supply.
[[nodiscard]] Dictionary batteryProperties(const BatteryReadings& readings, std::optional<bool> externalConnected);

// The Smart Battery packing of a date: (year - 1980) << 9 | month << 5 | day. Absent for a date
// the packing cannot hold.
[[nodiscard]] std::optional<int64_t> packedManufactureDate(int64_t year, int64_t month, int64_t day);

}  // namespace tvx::os::linux_sysfs
