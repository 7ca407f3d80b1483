// Finding the devices a request names.
#include "efi_build.h"

#include <tarvex/pci.h>

#include <cstdio>

#include "os/registry.h"

namespace tarvex_cli {

namespace {

std::shared_ptr<pciDevice> deviceWithIDs(const PciIDs& ids) {
  auto record = pciDevice::make();
  record->setVendor(tvx::Number::uint16(ids.vendor));
  record->setDevice(tvx::Number::uint16(ids.device));
  return record;
}

bool isAt(const pciDevice& record, const PciAddress& address) {
  const auto bus = record.bus();
  return bus && bus->size() >= 3 && (*bus)[0] == tvx::Number::uint8(address.bus) &&
         (*bus)[1] == tvx::Number::uint8(address.device) && (*bus)[2] == tvx::Number::uint8(address.function);
}

// The record of the first PCI device at that address, or nullptr.
std::shared_ptr<pciDevice> deviceAt(const PciAddress& address) {
  namespace os = tvx::os;
  os::io_iterator_t devices = 0;
  if (os::IOServiceGetMatchingServices(os::kIOMasterPortDefault, os::IOServiceMatching("IOPCIDevice"), &devices) !=
      os::KERN_SUCCESS)
    return nullptr;
  std::shared_ptr<pciDevice> found;
  while (os::io_object_t entry = os::IOIteratorNext(devices)) {
    auto record = pciDevice::create(entry);
    os::IOObjectRelease(entry);
    if (isAt(*record, address)) {
      found = std::move(record);
      break;
    }
  }
  os::IOObjectRelease(devices);
  return found;
}

std::string addressText(const PciAddress& a) {
  char text[16];
  std::snprintf(text, sizeof text, "%02x:%02x.%x", a.bus, a.device, a.function);
  return text;
}

}  // namespace

std::variant<std::vector<std::shared_ptr<efiObject>>, std::string> efiObjectsFor(const std::vector<EfiRequest>& requests) {
  std::vector<std::shared_ptr<efiObject>> objects;
  for (size_t i = 0; i < requests.size(); ++i) {
    std::shared_ptr<pciDevice> device;
    if (const auto* ids = std::get_if<PciIDs>(&requests[i].device)) {
      device = deviceWithIDs(*ids);
    } else {
      const auto& address = std::get<PciAddress>(requests[i].device);
      device = deviceAt(address);
      if (!device) return "device " + std::to_string(i + 1) + ": no PCI device at " + addressText(address);
    }
    objects.push_back(efiObject::create(std::move(device), requests[i].properties));
  }
  return objects;
}

}  // namespace tarvex_cli
