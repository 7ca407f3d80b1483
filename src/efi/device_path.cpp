// SPDX-License-Identifier: MIT
// Device paths in the registry: the walk up the IOService plane that finds a device's path, and
// the lookup of a PCI device by its bus address. Both read the same registry facts — the
// "pcidebug" bus numbers and the root bridge's PNP identifier — so they are kept together. Every entry handle taken on
// the way is owned by one RegistryHandle, so it is released on every way out, the early ones included.
#include "efi/device_path.h"

#include <tarvex/efi.h>
#include <tarvex/pci.h>

#include <algorithm>
#include <cstdint>
#include <limits>
#include <string>
#include <string_view>
#include <utility>

#include "efi/properties_layout.h"
#include "foundation/text_scan.h"
#include "os/registry.h"
#include "pci/registry_reads.h"

namespace tvx::efi {

// --- The walk ------------------------------------------------------------------------------------

namespace {

bool hasText(const std::optional<std::string>& text) { return text && !text->empty(); }

// The PNP identifier a text names: "PNP" and a hexadecimal number other than 0.
std::optional<int64_t> pnpIdentifier(std::string_view text) {
  if (!text.starts_with("PNP")) return std::nullopt;
  const int64_t pnp = tvx::leadingHexNumber(text.substr(3));
  if (pnp == 0) return std::nullopt;
  return pnp;
}

// The bridge's PNP identifier as the firmware writes it into a device path: the ACPI _CID that
// "compatible" holds (PNP0A03, a PCI root, on Macs whose "name" is the PCI Express root's
// PNP0A08), the first of its texts that names one; else the _HID that "name" holds.
std::optional<int64_t> rootBridgeIdentifier(os::io_registry_entry_t bridge) {
  const std::string compatible = pciDevice::grabString("compatible", bridge).value_or("");
  for (std::string_view text : tvx::split(compatible, std::string_view("\0", 1)))
    if (auto pnp = pnpIdentifier(text)) return pnp;
  return pnpIdentifier(pciDevice::grabString("name", bridge).value_or(""));
}

// The root bridge's ACPI node: its PNP identifier, its "_UID" as a signed 32-bit decimal number
// ("0" when it has none).
std::optional<PathNode> rootBridgeNode(os::io_registry_entry_t bridge) {
  const auto pnp = rootBridgeIdentifier(bridge);
  if (!pnp) return std::nullopt;

  // A bridge without "_UID" is the first of its kind: UID 0.
  const std::string uidText = pciDevice::grabString("_UID", bridge).value_or("");
  const int64_t uid = std::clamp<int64_t>(tvx::leadingNumber(uidText, 10), std::numeric_limits<int32_t>::min(),
                                          std::numeric_limits<int32_t>::max());
  return acpiNode(static_cast<uint32_t>(*pnp & 0xFFFF), static_cast<uint32_t>(static_cast<int32_t>(uid)));
}

// A PCI node holds the device and function numbers as one byte each. A larger or negative number
// cut to a byte would name another device, so such a level has no node.
std::optional<uint8_t> asByte(const Number& n) {
  const int64_t value = n.int64Value();
  if (value < 0 || value > 0xFF) return std::nullopt;
  return static_cast<uint8_t>(value);
}

// The IOPCIDevice service of that registry entry ID; none when there is no such service.
os::RegistryHandle pciServiceWithID(uint64_t entryID) {
  auto matching = os::IORegistryEntryIDMatching(entryID);
  matching->insert_or_assign("IOProviderClass", Value("IOPCIDevice"));
  return os::RegistryHandle(os::IOServiceGetMatchingService(os::kIOMasterPortDefault, matching));
}

// The walk from `entry` up to its root bridge.
std::optional<std::vector<PathNode>> devicePathFrom(os::RegistryHandle entry) {
  if (!entry) return std::nullopt;
  std::vector<PathNode> levels;  // the device's level first
  for (;;) {
    // A level is a PCI function where "pcidebug" says so, or where an IOPCIDevice gives its
    // numbers in "reg" alone (systems before "pcidebug").
    const auto pcidebug = pciDevice::grabString("pcidebug", entry.get());
    if (hasText(pcidebug) || pciDevice::isPCI(entry.get())) {
      const std::vector<Number> numbers = pci::entryBusNumbers(entry.get()).value_or(std::vector<Number>{});
      // Without device and function numbers this level has no PCI node, and a path that skipped
      // it would name another device.
      if (numbers.size() < 3) return std::nullopt;
      const auto function = asByte(numbers[2]), deviceNumber = asByte(numbers[1]);
      if (!function || !deviceNumber) return std::nullopt;
      levels.push_back(pciNode(*function, *deviceNumber));
    } else if (hasText(pciDevice::grabString("name", entry.get()))) {
      break;  // the root bridge
    }
    os::RegistryHandle parent;
    if (os::IORegistryEntryGetParentEntry(entry.get(), os::kIOServicePlane, parent.put()) != os::KERN_SUCCESS)
      return std::nullopt;
    entry = std::move(parent);
  }

  auto root = rootBridgeNode(entry.get());
  if (!root) return std::nullopt;
  std::vector<PathNode> path{std::move(*root)};
  path.insert(path.end(), levels.rbegin(), levels.rend());
  return path;
}

}  // namespace

std::optional<std::vector<PathNode>> devicePathOf(const pciDevice& device) {
  return devicePathFrom(
      os::RegistryHandle(os::IOServiceGetMatchingService(os::kIOMasterPortDefault, pciDevice::match(device))));
}

std::optional<std::vector<PathNode>> devicePathOfEntry(const pciDevice& device) {
  if (device.entryID() == 0) return devicePathOf(device);
  return devicePathFrom(pciServiceWithID(device.entryID()));
}

}  // namespace tvx::efi

// --- Lookup by bus address -----------------------------------------------------------------------

std::shared_ptr<pciDevice> efiObject::pciDeviceAt(uint8_t bus, uint8_t device, uint8_t function) {
  // For a string requested by address rather than by IDs: the first IOPCIDevice service, in
  // registry order, whose "pcidebug" bus numbers match.
  auto isAt = [&](const pciDevice& record) {
    const auto numbers = record.bus();
    return numbers && numbers->size() >= 3 && (*numbers)[0] == tvx::Number::uint8(bus) &&
           (*numbers)[1] == tvx::Number::uint8(device) && (*numbers)[2] == tvx::Number::uint8(function);
  };
  std::shared_ptr<pciDevice> found;
  tvx::pci::forEachPciService([&](std::shared_ptr<pciDevice> record) {
    if (!isAt(*record)) return true;
    found = std::move(record);
    return false;
  });
  return found;
}
