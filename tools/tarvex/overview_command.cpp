// The overview of plain `tarvex`.
#include "overview_command.h"

#include <iostream>
#include <vector>

#include "battery_view.h"
#include "cpu_view.h"
#include "machine_view.h"
#include "platform_view.h"
#include "ram_view.h"
#include "report_sections.h"

namespace tarvex_cli {

namespace {

Section cpuSection() {
  return facadeSection<TarvexCPUReport>(
      "cpu", "CPU", [](Tarvex& facade, tvx::ErrorRef* error) { return facade.cpuReport(error) ? facade.cpuReport() : nullptr; },
      cpuJson, cpuText);
}

Section ramSection() {
  return facadeSection<TarvexRAMReport>(
      "ram", "RAM", [](Tarvex& facade, tvx::ErrorRef* error) { return facade.ramReport(error) ? facade.ramReport() : nullptr; },
      ramJson, ramText);
}

Section machineSection() {
  return {"machine", "Machine", [] {
            const MachineIdentity machine = readMachineIdentity();
            return madeSection(machineJson(machine), machineText(machine));
          }};
}

}  // namespace

int runOverview(const GlobalOptions& options) {
  // Every section of the overview, in the order printed. A new area adds its section here
  // (the PCI devices, the graphics adapters and the MAC address come after the battery).
  const std::vector<Section> sections = {
      cpuSection(),
      ramSection(),
      machineSection(),
      platformSection(),
      batterySection(),
  };
  (void)printSections(sections, options, std::cout);
  return 0;
}

}  // namespace tarvex_cli
