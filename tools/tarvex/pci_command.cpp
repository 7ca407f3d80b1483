// `tarvex pci`: every PCI device, one lspci-style line each, named from the pci.ids database
// (beside the program, in its ../share/tarvex, a snapshot's own, or the system's). Exits 1 when
// there is no PCI device at all.
#include <iostream>

#include "commands.h"
#include "pci_view.h"

namespace tarvex_cli {

Command addPciCommand(CLI::App& app, const GlobalOptions& options) {
  CLI::App* pci = app.add_subcommand("pci", "Every PCI device with its vendor, device and class names");
  return Command{pci, [&options] {
                   const PciDevices devices = pciDevice::readIDs();
                   if (options.json) {
                     printJson(std::cout, {{"pci", pciJson(devices)}});
                   } else {
                     std::string lines;
                     for (const auto& d : devices) lines.append(d->lspciString()).push_back('\n');
                     std::cout << lines;
                   }
                   return devices.empty() ? 1 : 0;
                 }};
}

}  // namespace tarvex_cli
