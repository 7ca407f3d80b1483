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

}  // namespace

void addPowerSupplyEntries(BuildContext& context) {
  const SysfsTree& tree = context.tree;
  auto classDir = tree.resolve("sys/class/power_supply");
  if (!classDir) return;

  std::vector<std::string> batteries;
  std::optional<bool> externalConnected;
  for (const auto& name : tree.list(*classDir)) {
    auto dir = tree.resolveBelow(*classDir, name);
    if (!dir) continue;
    auto type = textAttribute(tree, *dir, "type");
    if (!type) continue;
    if (*type == "Battery" && textAttribute(tree, *dir, "scope") != "Device") {
      batteries.push_back(*dir);
    } else if (isExternalSupply(*type)) {
      auto online = decimalAttribute(tree, *dir, "online");
      if (online) externalConnected = externalConnected.value_or(false) || *online != 0;
    }
  }
  for (const auto& dir : batteries)
    context.builder.add(context.platformEntry, "AppleSmartBattery", "AppleSmartBattery",
                        batteryProperties(readBattery(tree, dir), externalConnected));
}

}  // namespace tvx::os::linux_sysfs
