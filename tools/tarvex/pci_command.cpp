// SPDX-License-Identifier: MIT
// `tarvex pci`: every PCI device, one line each as `lspci -nn` prints it, named from the pci.ids
// database (a snapshot's own, beside the program, in its ../share/tarvex, or the system's; -i
// names another). -s and -d select devices as lspci's do, -n shows numbers only, -v adds each
// device's programming interface, subsystem and EFI device path, -mm and -vmm are lspci's
// machine-readable forms, -D shows every domain, --tree draws the bridges and devices as `lspci -tv` does. Exits 1 when
// no device is listed, 2 for a selector or database that cannot be used.
#include <tarvex/pci.h>

#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "cli.h"
#include "pci_listing.h"
#include "value_format.h"

namespace tarvex_cli {

namespace {

struct PciOptions {
  std::vector<std::string> slots;  // -s
  std::vector<std::string> ids;    // -d
  std::optional<std::string> database;
  int numbers = 0;  // how often -n was given
  int machine = 0;  // how often -m was given: -mm is lspci's stable machine-readable form
  bool verbose = false;
  bool domains = false;  // -D
  bool kernel = false;   // -k
  bool tree = false;
};

// The names' form: -n numbers, -nn both; lspci -mm's names alone unless -n asks, the tool's own
// lines both.
pciNames namesOf(const PciOptions& options) {
  if (options.numbers == 1) return pciNames::Numbers;
  return options.numbers == 0 && options.machine > 0 ? pciNames::Names : pciNames::Both;
}

ReportOutput pciOutput(const PciOptions& options) {
  pciFilter selector;
  std::string bad;
  for (const auto& slot : options.slots)
    if (!selector.addSlot(slot, &bad)) return refusedReport("-s: " + bad, 2);
  for (const auto& id : options.ids)
    if (!selector.addIDs(id, &bad)) return refusedReport("-d: " + bad, 2);
  std::string unreadable;
  auto listed = options.database ? pciDevice::readIDs(std::filesystem::path(*options.database), &unreadable)
                                 : pciDevice::readIDs();
  if (!unreadable.empty()) return refusedReport("-i: cannot read " + unreadable, 2);

  // The devices and their paths are read once and shared by the two views, of which only the one
  // shown is made.
  auto devices = std::make_shared<PciDevices>();
  for (auto& d : listed)
    if (selector.matches(*d)) devices->push_back(std::move(d));
  sortBySlot(*devices);
  // The paths cost a walk up the registry each, so only the views that show them read them.
  auto paths = std::make_shared<std::vector<std::optional<std::string>>>();
  if (options.verbose || options.tree)
    for (const auto& d : *devices) paths->push_back(devicePathText(*d));

  auto json = [devices, paths](JsonStream& out) {
    nlohmann::json list = nlohmann::json::array();
    for (size_t i = 0; i < devices->size(); ++i) {
      list.push_back(pciDeviceJson(*(*devices)[i]));
      if (!paths->empty()) list.back()["devicePath"] = textJson((*paths)[i]);
    }
    out.value(list);
  };
  auto text = [devices, paths, options](std::ostream& out) {
    if (options.tree) {
      out << pciTree(*devices, true, paths.get());
      return;
    }
    const pciNames names = namesOf(options);
    for (size_t i = 0; i < devices->size(); ++i) {
      const pciDevice& d = *(*devices)[i];
      if (options.machine > 0) {
        out << pciMachineRecord(d, names, {options.verbose, options.machine >= 2, options.domains, options.kernel});
        continue;
      }
      out << (options.domains ? d.slotText(true) + d.lspciLine(names).substr(d.slotText().size()) : d.lspciLine(names))
          << '\n';
      if (options.verbose)
        out << pciDetails(d, names, (*paths)[i]) << '\n';
      else if (options.kernel)
        out << pciKernelLines(d, names);
    }
  };
  ReportOutput output = viewedReport(std::move(json), std::move(text), devices->empty() ? 1 : 0);
  // An empty listing says why it is empty, as the exit status alone would not.
  if (devices->empty())
    output.problem = listed.empty() ? "no PCI device on this machine" : "no PCI device matches -s or -d";
  return output;
}

}  // namespace

nlohmann::json pciDeviceJson(const pciDevice& d) {
  nlohmann::json bus = nullptr;
  if (const auto numbers = d.bus()) {
    bus = nlohmann::json::array();
    for (const auto& n : *numbers) bus.push_back(numberJson(n));
  }
  return {
      {"vendor", numberJson(d.vendor())},
      {"device", numberJson(d.device())},
      {"subVendor", numberJson(d.subVendor())},
      {"subDevice", numberJson(d.subDevice())},
      {"pciClassCode", numberJson(d.pciClassCode())},
      {"pciClass", numberJson(d.pciClass())},
      {"pciSubClass", numberJson(d.pciSubClass())},
      {"domain", numberJson(d.domain())},
      {"bus", bus},
      {"revision", numberJson(d.revision())},
      {"shadowVendor", numberJson(d.shadowVendor())},
      {"shadowDevice", numberJson(d.shadowDevice())},
      {"vendorString", textJson(d.vendorString())},
      {"deviceString", textJson(d.deviceString())},
      {"classString", textJson(d.classString())},
      {"subClassString", textJson(d.subClassString())},
      {"subVendorString", textJson(d.subVendorString())},
      {"subDeviceString", textJson(d.subDeviceString())},
      {"kernelDriver", textJson(d.kernelDriver())},
      {"entryID", d.entryID() != 0 ? nlohmann::json(d.entryID()) : nlohmann::json(nullptr)},
      {"fullClassString", d.classString() && d.subClassString() ? nlohmann::json(d.fullClassString()) : nullptr},
      {"lspciString", d.lspciString()},
      {"fullID", d.fullID()},
      {"fullSubID", d.fullSubID()},
      {"bdf", d.bdf() != -1 ? nlohmann::json(d.bdf()) : nlohmann::json(nullptr)},
  };
}

// In the overview, one row per device: its bus position, then the rest of its lspci line.
Report pciSection() {
  return {"pci", [] {
            auto listed = pciDevice::readIDs();
            sortBySlot(listed);  // in bus order, as the pci command lists them
            auto devices = std::make_shared<const PciDevices>(std::move(listed));
            return deferredReport(
                [devices] {
                  nlohmann::json list = nlohmann::json::array();
                  for (const auto& d : *devices) list.push_back(pciDeviceJson(*d));
                  return list;
                },
                [devices] {
                  TextBlock block("PCI devices");
                  for (const auto& d : *devices) {
                    const std::string line = d->lspciLine(pciNames::Both);
                    block.add(d->slotText(), line.substr(line.find(' ') + 1));
                  }
                  return block;
                });
          }};
}

Command addPciCommand(CLI::App& app) {
  CLI::App* pci = app.add_subcommand("pci", "Every PCI device with its vendor, device and class names, as lspci -nn");
  auto options = std::make_shared<PciOptions>();
  pci->add_option("-s", options->slots, "Only the devices in that place, as lspci -s")
      ->type_name("[[DOMAIN:]BUS:]SLOT[.FUNC]");
  pci->add_option("-d", options->ids, "Only the devices with those IDs (hexadecimal), as lspci -d")
      ->type_name("[VENDOR]:[DEVICE][:CLASS]");
  pci->add_option("-i", options->database, "Read the names from this pci.ids file")->type_name("FILE");
  pci->add_flag("-n", options->numbers, "Numbers only; -nn (the default) numbers and names");
  pci->add_flag("-v", options->verbose, "Add programming interface, subsystem and EFI device path");
  pci->add_flag("-m", options->machine,
                "lspci's machine-readable form, -mm (names only unless -n or -nn), -vmm one field a line");
  pci->add_flag("-D", options->domains, "Always show the PCI domain");
  pci->add_flag("-k", options->kernel, "Add the subsystem and the kernel driver in use, as lspci -k");
  pci->add_flag("-t,--tree", options->tree, "The bridges and devices as a tree, as lspci -tv, with device paths");
  return {pci, {{"pci", [options] { return pciOutput(*options); }}}};
}

}  // namespace tarvex_cli
