// The overview of plain `tarvex`.
#include "overview_command.h"

#include <tarvex/mac_address.h>

#include <iostream>
#include <vector>

#include "battery_view.h"
#include "cpu_view.h"
#include "gpu_view.h"
#include "mac_view.h"
#include "machine_view.h"
#include "pci_view.h"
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

// No primary Ethernet interface is an answer, not a failure: the address shows as absent.
Section macSection() {
  return {"mac", "Network", [] {
            const auto address = tvx::macAddress();
            return madeSection(macJson(address), macText(address));
          }};
}

}  // namespace

int runOverview(const GlobalOptions& options) {
  // Every section of the overview, in the order printed. A new area adds its section here
  // (the PCI devices and the graphics adapters come between the battery and the MAC address).
  const std::vector<Section> sections = {
      cpuSection(),
      ramSection(),
      machineSection(),
      platformSection(),
      batterySection(),
      pciSection(),
      gpuSection(),
      macSection(),
  };
  (void)printSections(sections, options, std::cout);
  return 0;
}

}  // namespace tarvex_cli
