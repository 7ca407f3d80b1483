// Reading sys/class/power_supply. Peripheral batteries (a mouse's, reported with scope Device)
// are not the machine's battery and are left out.
#include "os/linux/power_supply_entries.h"

#include <vector>

#include "os/linux/battery_properties.h"
#include "os/linux/sysfs_attributes.h"

namespace tvx::os::linux_sysfs {

namespace {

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

}  // namespace tvx::os::linux_sysfs
