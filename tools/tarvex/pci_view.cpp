#include "pci_view.h"

#include "value_json.h"

namespace tarvex_cli {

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
      {"bus", bus},
      {"revision", numberJson(d.revision())},
      {"shadowVendor", numberJson(d.shadowVendor())},
      {"shadowDevice", numberJson(d.shadowDevice())},
      {"vendorString", textJson(d.vendorString())},
      {"deviceString", textJson(d.deviceString())},
      {"classString", textJson(d.classString())},
      {"subClassString", textJson(d.subClassString())},
      {"entryID", d.entryID()},
      {"fullClassString", d.fullClassString()},
      {"lspciString", d.lspciString()},
      {"fullID", d.fullID()},
      {"fullSubID", d.fullSubID()},
      {"bdf", d.bdf()},
  };
}

nlohmann::json pciJson(const PciDevices& devices) {
  auto list = nlohmann::json::array();
  for (const auto& d : devices) list.push_back(pciDeviceJson(*d));
  return list;
}

TextBlock pciText(const PciDevices& devices) {
  TextBlock block("PCI devices");
  for (const auto& d : devices) {
    const std::string line = d->lspciString();
    const size_t space = line.find(' ');
    block.add(line.substr(0, space), space == std::string::npos ? std::string() : line.substr(space + 1));
  }
  return block;
}

Section pciSection() {
  return {"pci", "PCI devices", [] {
            const PciDevices devices = pciDevice::readIDs();
            return madeSection(pciJson(devices), pciText(devices));
          }};
}

}  // namespace tarvex_cli
