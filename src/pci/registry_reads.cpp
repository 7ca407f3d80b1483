// SPDX-License-Identifier: MIT
// Reading PCI facts from registry entries: one property as a number or a text, the PCI test, the
// identifiers a registry name claims, the matching dictionary that finds a record's entry again,
// the bus numbers of "pcidebug" or "reg", the host bridges' domains and the walk over the PCI
// services. The property readers accept both
// the kinds a registry holds (numbers, strings) and the data blobs firmware leaves instead, so
// that a snapshot of any Mac reads alike.
#include "pci/registry_reads.h"

#include <tarvex/string_additions.h>

#include <algorithm>
#include <optional>
#include <string>

#include "foundation/text_scan.h"
#include "foundation/utf8.h"
#include "os/registry.h"
#include "os/registry_tree.h"

namespace tvx::pci {

namespace {

std::optional<Value> property(const std::string& key, pciDevice::RegistryEntry entry) {
  return os::IORegistryEntryCreateCFProperty(entry, key, os::kCFAllocatorDefault, 0);
}

// Data holds identifiers as little-endian integers (a 4-byte "vendor-id"); more than 8 bytes
// cannot be one, so only the first 8 count.
Number littleEndianNumber(const Data& data) {
  uint64_t value = 0;
  const size_t n = std::min<size_t>(data.size(), 8);
  for (size_t i = 0; i < n; ++i) value |= static_cast<uint64_t>(data.bytes[i]) << (8 * i);
  return Number::sint64(static_cast<int64_t>(value));
}

}  // namespace

std::vector<Number> busNumbers(std::string_view text) {
  std::vector<Number> numbers;
  for (std::string_view piece : tvx::split(text, ":("))
    numbers.push_back(Number::sint64(tvx::leadingNumber(piece, 10)));
  return numbers;
}

std::optional<std::vector<Number>> entryBusNumbers(pciDevice::RegistryEntry entry) {
  const auto pcidebug = pciDevice::grabString("pcidebug", entry);
  if (!pcidebug) return std::nullopt;
  if (pcidebug->empty())
    if (auto reg = property("reg", entry); reg && reg->asData() && reg->asData()->size() >= 4) {
      // Registry data holds the cell as the machine does, least significant byte first on Intel.
      const auto& bytes = reg->asData()->bytes;
      const uint32_t address =
          uint32_t{bytes[0]} | uint32_t{bytes[1]} << 8 | uint32_t{bytes[2]} << 16 | uint32_t{bytes[3]} << 24;
      return std::vector<Number>{Number::sint64((address >> 16) & 0xFF), Number::sint64((address >> 11) & 0x1F),
                                 Number::sint64((address >> 8) & 0x7)};
    }
  return busNumbers(*pcidebug);
}

namespace {

// A PCI bus holds at most 256 buses below its host bridge; a walk longer than that is no PCI tree.
constexpr int kDeepestPciTree = 256;

struct HostBridge {
  uint64_t entryID = 0;
  std::optional<int64_t> segment;  // its "_SEG"
};

std::optional<HostBridge> hostBridgeOf(pciDevice::RegistryEntry entry) {
  os::RegistryHandle current;
  if (os::IORegistryEntryGetParentEntry(entry, os::kIOServicePlane, current.put()) != os::KERN_SUCCESS)
    return std::nullopt;
  for (int level = 0; level < kDeepestPciTree; ++level) {
    const auto className = os::IOObjectCopyClass(current.get());
    if (className && (*className == "IOPCIDevice" || *className == "IOPCI2PCIBridge")) {
      os::RegistryHandle parent;
      if (os::IORegistryEntryGetParentEntry(current.get(), os::kIOServicePlane, parent.put()) != os::KERN_SUCCESS)
        return std::nullopt;
      current = std::move(parent);
      continue;
    }
    HostBridge bridge;
    if (os::IORegistryEntryGetRegistryEntryID(current.get(), &bridge.entryID) != os::KERN_SUCCESS) return std::nullopt;
    if (property("_SEG", current.get())) bridge.segment = pciDevice::grabNumber("_SEG", current.get()).int64Value();
    return bridge;
  }
  return std::nullopt;
}

// The bridge's place among those met, which it joins when it is new.
size_t placeOf(std::vector<uint64_t>& bridges, uint64_t entryID) {
  const auto found = std::find(bridges.begin(), bridges.end(), entryID);
  if (found != bridges.end()) return static_cast<size_t>(found - bridges.begin());
  bridges.push_back(entryID);
  return bridges.size() - 1;
}

}  // namespace

int64_t DomainNumbering::domainOf(pciDevice::RegistryEntry entry) {
  const auto bridge = hostBridgeOf(entry);
  if (!bridge) return 0;
  const size_t place = placeOf(bridges_, bridge->entryID);
  return bridge->segment ? *bridge->segment : static_cast<int64_t>(place);
}

int64_t domainOfEntry(pciDevice::RegistryEntry entry) {
  const auto mine = hostBridgeOf(entry);
  if (!mine) return 0;
  if (mine->segment) return *mine->segment;
  os::RegistryHandle iterator;
  if (os::IOServiceGetMatchingServices(os::kIOMasterPortDefault, os::IOServiceMatching("IOPCIDevice"),
                                       iterator.put()) != os::KERN_SUCCESS)
    return 0;
  std::vector<uint64_t> bridges;
  while (os::RegistryHandle service{os::IOIteratorNext(iterator.get())}) {
    const auto bridge = hostBridgeOf(service.get());
    if (!bridge) continue;
    const size_t place = placeOf(bridges, bridge->entryID);
    if (bridge->entryID == mine->entryID) return static_cast<int64_t>(place);
  }
  return 0;
}

void forEachPciService(const std::function<bool(std::shared_ptr<pciDevice>)>& visit) {
  os::RegistryHandle iterator;
  if (os::IOServiceGetMatchingServices(os::kIOMasterPortDefault, os::IOServiceMatching("IOPCIDevice"),
                                       iterator.put()) != os::KERN_SUCCESS)
    return;
  DomainNumbering domains;
  while (os::RegistryHandle entry{os::IOIteratorNext(iterator.get())}) {
    auto record = readRecord(entry.get());
    if (record->domain()) record->setDomain(Number::sint64(domains.domainOf(entry.get())));
    if (!visit(std::move(record))) return;
  }
}

}  // namespace tvx::pci

tvx::Number pciDevice::grabNumber(const std::string& key, RegistryEntry entry) {
  auto value = tvx::pci::property(key, entry);
  if (value) {
    if (const tvx::Number* n = value->asNumber()) return *n;
    if (const tvx::Data* d = value->asData()) return tvx::pci::littleEndianNumber(*d);
  }
  return tvx::Number::sint64(0);
}

std::optional<std::string> pciDevice::grabString(const std::string& key, RegistryEntry entry) {
  auto value = tvx::pci::property(key, entry);
  if (value) {
    if (const std::string* s = value->asString()) return *s;
    if (const tvx::Data* d = value->asData()) {
      std::string_view bytes(reinterpret_cast<const char*>(d->bytes.data()), d->size());
      if (!tvx::isValidUtf8(bytes)) return std::nullopt;
      return std::string(bytes);
    }
  }
  return std::string();
}

bool pciDevice::isPCI(RegistryEntry entry) {
  auto className = tvx::os::IOObjectCopyClass(entry);
  return className && *className == "IOPCIDevice";
}

int64_t pciDevice::nameToLong(std::string_view name) {
  // "pciVVVV,DDDD" in hexadecimal, the form of a function's "name" in the PCI Bus Binding to IEEE
  // 1275; whatever follows a further comma is no part of the identifiers.
  if (!name.starts_with("pci") || name.find(',') == std::string_view::npos) return 0;
  const auto text = tvx::replaceString(name, "pci", "");
  if (!text) return 0;
  const std::string_view pieces(*text);
  const size_t comma = pieces.find(',');
  const auto vendor = static_cast<uint64_t>(tvx::leadingHexNumber(pieces.substr(0, comma)));
  std::string_view devicePiece = pieces.substr(comma + 1);
  devicePiece = devicePiece.substr(0, devicePiece.find(','));
  const auto device = static_cast<uint64_t>(tvx::leadingHexNumber(devicePiece));
  return static_cast<int64_t>((device << 16) | vendor);
}

pciDevice::MatchingDictionary pciDevice::match(const pciDevice& device) {
  auto low32 = [](const std::optional<tvx::Number>& n) { return static_cast<uint32_t>(tvx::int64Of(n)); };
  tvx::Dictionary properties{
      {"vendor-id", tvx::Value(tvx::os::le32Data(low32(device.vendor())))},
      {"device-id", tvx::Value(tvx::os::le32Data(low32(device.device())))},
  };
  return std::make_shared<tvx::Dictionary>(tvx::Dictionary{{"IOPropertyMatch", tvx::Value(std::move(properties))}});
}
