// SPDX-License-Identifier: MIT
// `tarvex battery`: the battery's state, capacities, identity and health from the battery
// report, as text and JSON. A machine without a battery has no report: the command shows why and
// exits 1.
#include <tarvex/battery_report.h>

#include <string>
#include <string_view>

#include "cli.h"
#include "value_format.h"

namespace tarvex_cli {

namespace {

// Millivolts and milliamperes read better as volts and amperes.
std::string milliText(const std::optional<tvx::Number>& milli, std::string_view unit) {
  if (!milli) return numberText(milli);
  return numberText(tvx::Number::float64(static_cast<double>(milli->int64Value()) / 1000.0), 3, unit);
}

// "percent" where "CurrentCapacity" and "MaxCapacity" are percentages, else "mAh".
std::string capacityUnit(const TarvexBatteryReport& report) {
  return report.capacities().percentages ? "percent" : "mAh";
}

// The battery's values are what it publishes: one it does not publish is null, with "Component not
// available" naming it under "failures".
nlohmann::json batteryJson(const TarvexBatteryReport& report) {
  const TarvexBatteryCapacities& mAh = report.capacities();
  Figures figures;
  figures.add("isPresent", report.isPresent());
  figures.add("isFull", report.isFull());
  figures.add("isCharging", report.isCharging());
  figures.add("isACConnected", report.isACConnected());
  figures.add("currentCapacity", numberJson(report.currentCapacity()));
  figures.add("maxCapacity", numberJson(report.maxCapacity()));
  figures.add("capacityUnit", capacityUnit(report));
  figures.add("designCapacity", numberJson(mAh.designCapacity));
  figures.add("rawCurrentCapacity", numberJson(mAh.rawCurrentCapacity));
  figures.add("rawMaxCapacity", numberJson(mAh.rawMaxCapacity));
  figures.add("nominalChargeCapacity", numberJson(mAh.nominalChargeCapacity));
  figures.add("health", numberJson(report.health()));
  figures.add("voltage", numberJson(report.voltage()));
  figures.add("amperage", numberJson(report.amperage()));
  figures.add("power", numberJson(report.power()));
  figures.add("temperature", numberJson(report.temperature()));
  figures.add("cycleCount", numberJson(report.cycleCount()));
  figures.add("designedCycleCount", numberJson(report.designedCycleCount()));
  figures.add("manufacturer", textJson(report.manufacturer()));
  figures.add("model", textJson(report.model()));
  figures.add("serial", textJson(report.serial()));
  figures.add("manufactureDate", dateJson(report.manufactureDate()));
  figures.add("age", numberJson(report.age()));
  return std::move(figures).json();
}

std::string ofText(const std::optional<tvx::Number>& part, const std::optional<tvx::Number>& whole,
                   std::string_view unit) {
  return numberText(part) + " of " + numberText(whole, 2, unit);
}

// "4000 of 5000 mAh"; for a battery that counts in percent "87 of 100 %", then its mAh figures
// where it gives them: "(3770 of 4330 mAh)".
std::string chargeText(const TarvexBatteryReport& report) {
  const TarvexBatteryCapacities& mAh = report.capacities();
  if (!mAh.percentages) return ofText(report.currentCapacity(), report.maxCapacity(), "mAh");
  std::string text = ofText(report.currentCapacity(), report.maxCapacity(), "%");
  if (mAh.rawCurrentCapacity || mAh.rawMaxCapacity)
    text += " (" + ofText(mAh.rawCurrentCapacity, mAh.rawMaxCapacity, "mAh") + ")";
  return text;
}

// "4380 mAh", with the nominal full charge where the battery gives one.
std::string designText(const TarvexBatteryCapacities& mAh) {
  std::string text = numberText(mAh.designCapacity, 2, "mAh");
  if (mAh.nominalChargeCapacity) text += ", nominal full charge " + numberText(mAh.nominalChargeCapacity, 2, "mAh");
  return text;
}

TextBlock batteryText(const TarvexBatteryReport& report) {
  TextBlock block("Battery");
  block.add("Installed", yesNo(report.isPresent()));
  block.add("Fully charged", yesNo(report.isFull()));
  block.add("Charging", yesNo(report.isCharging()));
  block.add("External power", yesNo(report.isACConnected()));
  block.add("Charge", chargeText(report));
  block.add("Design capacity", designText(report.capacities()));
  block.add("Health", numberText(report.health(), 0, "%"));
  block.add("Voltage", milliText(report.voltage(), "V"));
  block.add("Current", milliText(report.amperage(), "A"));
  block.add("Power", numberText(report.power(), 2, "W"));
  block.add("Temperature", numberText(report.temperature(), 2, "°C"));
  block.add("Cycle count",
            numberText(report.cycleCount()) + " of " + numberText(report.designedCycleCount()) + " designed");
  block.add("Manufacturer", textOf(report.manufacturer()));
  block.add("Model", textOf(report.model()));
  block.add("Serial number", textOf(report.serial()));
  block.add("Manufactured", dayText(report.manufactureDate()));
  block.add("Age", numberText(report.age(), 0, "days"));
  return block;
}

}  // namespace

Report batterySection() {
  return facadeReport<TarvexBatteryReport>(
      "battery", "Battery",
      [](Tarvex& facade, tvx::ErrorRef* error) {
        return facade.batteryReport(error) ? facade.batteryReport() : nullptr;
      },
      batteryJson, batteryText);
}

Command addBatteryCommand(CLI::App& app) {
  return {app.add_subcommand("battery", "The battery's charge, capacities, health, temperature and age"),
          {batterySection()}};
}

}  // namespace tarvex_cli
