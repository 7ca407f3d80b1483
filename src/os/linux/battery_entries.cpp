// SPDX-License-Identifier: MIT
// Batteries as a Mac's "AppleSmartBattery" power-source services, read from
// sys/class/power_supply, their readings turned into a Mac's units. Peripheral batteries (a
// mouse's, reported with scope Device) are not the machine's battery and are left out.
//
// Documentation/ABI/testing/sysfs-class-power gives the units: µV, µA, µAh, µWh, µW and tenths of
// a degree Celsius; a Mac's battery service gives mAh, mV, mA and hundredths of a degree.
#include <initializer_list>
#include <memory>
#include <utility>
#include <vector>

#include "os/linux/linux_registry.h"

namespace tvx::os::linux_source {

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

// The current in mA. sysfs-class-power asks for a negative current while discharging, but drivers
// written before it did give a magnitude, so the sign comes from the status; drivers that count
// energy give power instead of current.
std::optional<int64_t> amperage(const BatteryReadings& r) {
  std::optional<int64_t> milliamps = thousandths(r.currentNow);
  if (!milliamps && r.powerNow && r.voltageNow && *r.voltageNow > 0) milliamps = *r.powerNow * 1000 / *r.voltageNow;
  if (!milliamps) return std::nullopt;
  int64_t magnitude = *milliamps < 0 ? -*milliamps : *milliamps;
  if (r.status == "Discharging") return -magnitude;
  if (r.status == "Charging") return magnitude;
  return milliamps;
}

BatteryReadings readBattery(const SysfsTree& tree, std::string_view dir) {
  auto n = [&](std::string_view name) { return decimalAttribute(tree, dir, name); };
  BatteryReadings r;
  r.present = n("present");
  r.status = textAttribute(tree, dir, "status");
  r.chargeNow = n("charge_now");
  r.chargeFull = n("charge_full");
  r.chargeFullDesign = n("charge_full_design");
  r.energyNow = n("energy_now");
  r.energyFull = n("energy_full");
  r.energyFullDesign = n("energy_full_design");
  // Some fuel gauges give only running averages of voltage and current.
  r.voltageNow = n("voltage_now");
  if (!r.voltageNow) r.voltageNow = n("voltage_avg");
  r.voltageMinDesign = n("voltage_min_design");
  r.currentNow = n("current_now");
  if (!r.currentNow) r.currentNow = n("current_avg");
  r.powerNow = n("power_now");
  r.cycleCount = n("cycle_count");
  r.temperature = n("temp");
  r.manufactureYear = n("manufacture_year");
  r.manufactureMonth = n("manufacture_month");
  r.manufactureDay = n("manufacture_day");
  r.manufacturer = textAttribute(tree, dir, "manufacturer");
  r.modelName = textAttribute(tree, dir, "model_name");
  r.serialNumber = textAttribute(tree, dir, "serial_number");
  return r;
}

bool isExternalSupply(std::string_view type) {
  return type == "Mains" || type.starts_with("USB") || type == "Wireless";
}

struct PowerSupplies {
  std::vector<std::string> batteries;  // their canonical directories
  std::optional<bool> externalConnected;
};

// sysfs-class-power: "scope" is System, Device or Unknown; Device marks a peripheral's supply.
PowerSupplies scanPowerSupplies(const SysfsTree& tree) {
  PowerSupplies found;
  auto classDir = tree.resolve("sys/class/power_supply");
  if (!classDir) return found;
  for (const auto& name : tree.list(*classDir)) {
    auto dir = tree.resolveBelow(*classDir, name);
    if (!dir) continue;
    auto type = textAttribute(tree, *dir, "type");
    if (!type) continue;
    if (*type == "Battery" && textAttribute(tree, *dir, "scope") != "Device") {
      found.batteries.push_back(*dir);
    } else if (isExternalSupply(*type)) {
      auto online = decimalAttribute(tree, *dir, "online");
      if (online) found.externalConnected = found.externalConnected.value_or(false) || *online != 0;
    }
  }
  return found;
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
  for (auto [key, value] :
       {std::pair{"CurrentCapacity", capacity(r.chargeNow, r.energyNow, r)},
        std::pair{"MaxCapacity", capacity(r.chargeFull, r.energyFull, r)},
        std::pair{"DesignCapacity", capacity(r.chargeFullDesign, r.energyFullDesign, r)},
        std::pair{"Voltage", thousandths(r.voltageNow)}, std::pair{"Amperage", amperage(r)},
        std::pair{"CycleCount", r.cycleCount},
        std::pair{"Temperature", r.temperature ? std::optional<int64_t>(*r.temperature * 10) : std::nullopt}})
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

void addPowerSupplyEntries(BuildContext& context) {
  const PowerSupplies supplies = scanPowerSupplies(context.tree);
  // Charge, voltage, current and the mains state change while the machine runs: the entry reads
  // them again whenever its properties are asked for, as a refreshed battery report does.
  auto tree = std::make_shared<const SysfsTree>(context.tree);
  for (const auto& dir : supplies.batteries) {
    auto entry = context.builder.add(context.platformEntry, "AppleSmartBattery", "AppleSmartBattery",
                                     batteryProperties(readBattery(*tree, dir), supplies.externalConnected));
    context.builder.setPropertyReader(entry, [tree, dir] {
      return batteryProperties(readBattery(*tree, dir), scanPowerSupplies(*tree).externalConnected);
    });
  }
}

}  // namespace tvx::os::linux_source
