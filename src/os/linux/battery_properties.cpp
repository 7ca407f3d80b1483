// Unit conversion of battery readings.
#include "os/linux/battery_properties.h"

#include <initializer_list>
#include <utility>

namespace tvx::os::linux_sysfs {

namespace {

std::optional<Number> number(std::optional<int64_t> value) {
  if (!value) return std::nullopt;
  return Number::sint64(*value);
}

std::optional<int64_t> thousandths(std::optional<int64_t> micro) {
  if (!micro) return std::nullopt;
  return *micro / 1000;
}

// The voltage that turns energy into charge: the design minimum when the driver gives it (as
// the capacities are rated against it), else the present voltage.
std::optional<int64_t> ratingVoltage(const BatteryReadings& r) {
  if (r.voltageMinDesign && *r.voltageMinDesign > 0) return r.voltageMinDesign;
  if (r.voltageNow && *r.voltageNow > 0) return r.voltageNow;
  return std::nullopt;
}

// A capacity in mAh, from the charge reading or, for batteries that count energy, from the
// energy reading: µWh / µV = Ah.
std::optional<int64_t> capacity(std::optional<int64_t> charge, std::optional<int64_t> energy,
                                const BatteryReadings& r) {
  if (charge) return *charge / 1000;
  auto volts = ratingVoltage(r);
  if (energy && volts) return *energy * 1000 / *volts;
  return std::nullopt;
}

// The current in mA. Drivers differ in the sign they give, so the sign comes from the status;
// drivers that count energy give power instead of current.
std::optional<int64_t> amperage(const BatteryReadings& r) {
  std::optional<int64_t> milliamps = thousandths(r.currentNow);
  if (!milliamps && r.powerNow && r.voltageNow && *r.voltageNow > 0) milliamps = *r.powerNow * 1000 / *r.voltageNow;
  if (!milliamps) return std::nullopt;
  int64_t magnitude = *milliamps < 0 ? -*milliamps : *milliamps;
  if (r.status == "Discharging") return -magnitude;
  if (r.status == "Charging") return magnitude;
  return milliamps;
}

}  // namespace

std::optional<int64_t> packedManufactureDate(int64_t year, int64_t month, int64_t day) {
  if (year < 1980 || year > 1980 + 127 || month < 1 || month > 12 || day < 1 || day > 31) return std::nullopt;
  return (year - 1980) << 9 | month << 5 | day;
}

Dictionary batteryProperties(const BatteryReadings& r, std::optional<bool> externalConnected) {
  Dictionary p;
  if (r.present) p.insert_or_assign("BatteryInstalled", Value(*r.present != 0));
  if (r.status) {
    p.insert_or_assign("FullyCharged", Value(*r.status == "Full"));
    p.insert_or_assign("IsCharging", Value(*r.status == "Charging"));
  }
  for (auto [key, value] : {std::pair{"CurrentCapacity", capacity(r.chargeNow, r.energyNow, r)},
                            std::pair{"MaxCapacity", capacity(r.chargeFull, r.energyFull, r)},
                            std::pair{"DesignCapacity", capacity(r.chargeFullDesign, r.energyFullDesign, r)},
                            std::pair{"Voltage", thousandths(r.voltageNow)},
                            std::pair{"Amperage", amperage(r)},
                            std::pair{"CycleCount", r.cycleCount},
                            std::pair{"Temperature", r.temperature ? std::optional<int64_t>(*r.temperature * 10)
                                                                   : std::nullopt}})
    if (auto n = number(value)) p.insert_or_assign(key, Value(*n));
  if (r.manufactureYear && r.manufactureMonth && r.manufactureDay)
    if (auto date = packedManufactureDate(*r.manufactureYear, *r.manufactureMonth, *r.manufactureDay))
      p.insert_or_assign("ManufactureDate", Value(Number::sint64(*date)));
  if (r.manufacturer) p.insert_or_assign("Manufacturer", Value(*r.manufacturer));
  if (r.modelName) p.insert_or_assign("DeviceName", Value(*r.modelName));
  if (r.serialNumber) p.insert_or_assign("BatterySerialNumber", Value(*r.serialNumber));
  if (externalConnected) p.insert_or_assign("ExternalConnected", Value(*externalConnected));
  return p;
}

}  // namespace tvx::os::linux_sysfs
