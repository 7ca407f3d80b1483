// SPDX-License-Identifier: MIT
// The PCI tree laid out as a Mac's registry has it, and the display connectors that hang under
// its GPUs.
//
// A host bridge is named after its ACPI object and holds the firmware's PNP identifier in "name"
// and its "_UID", which is where the EFI device path of a device starts, and its PCI domain as
// "_SEG". Each function holds its
// identifiers as 4-byte little-endian data and "pcidebug" as "bus:device:function" (a bridge adds
// "(secondary:subordinate)"); behind a PCI-to-PCI bridge an "IOPP" entry without "pcidebug" or
// "name" sits between the bridge and the functions of its secondary bus, as the EFI device path
// walk expects.
//
// A Mac shows an AMD adapter's ports as "AtiFbStub" services and an Intel adapter's as
// "AppleIntelFramebuffer" services; other adapters have "IONDRVDevice" services, each with one
// framebuffer child that carries the name. Each service is named after its connector ("eDP-1",
// "HDMI-A-1") and placed at its index among the adapter's connectors, so the graphics report
// counts one port per connector.
#include <algorithm>
#include <map>
#include <set>
#include <utility>
#include <vector>

#include "foundation/text_scan.h"
#include "os/linux/linux_registry.h"

namespace tvx::os::linux_source {

namespace {

// A hexadecimal field of 1 to maxDigits digits that ends exactly where the text or the
// separator does; the rest of the text after the separator is left in `text`.
std::optional<uint32_t> takeHexField(std::string_view& text, size_t maxDigits, char separator) {
  size_t end = separator ? text.find(separator) : text.size();
  if (end == std::string_view::npos || end == 0 || end > maxDigits) return std::nullopt;
  const auto value = tvx::wholeNumber<uint32_t>(text.substr(0, end), 16);
  if (!value) return std::nullopt;
  text.remove_prefix(separator ? end + 1 : end);
  return value;
}

// "class" holds the base class, subclass and programming interface: 0x060400 and 0x060401 are both
// PCI-to-PCI bridges.
constexpr uint32_t kBridgeClass = 0x0604;  // base class 06 (bridge), subclass 04 (PCI-to-PCI)

// The last segment of an ACPI path ("\_SB_.PC00.GFX0" -> "GFX0"), without the underscores that
// pad ACPI names to four characters. Documentation/ABI/testing/sysfs-bus-acpi: "path" is the full
// path of the device's object in the ACPI namespace, and devices without one have no such file.
std::optional<std::string> acpiName(const SysfsTree& tree, std::string_view deviceDir) {
  auto path = tree.readBelow(deviceDir, "firmware_node/path");
  if (!path) return std::nullopt;
  std::string_view segment = tvx::trimEnd(*path, tvx::kBlanksAndLineEnds);
  size_t dot = segment.find_last_of(".\\");
  if (dot != std::string_view::npos) segment.remove_prefix(dot + 1);
  segment = tvx::trimEnd(segment, "_");
  if (segment.empty()) return std::nullopt;
  return std::string(segment);
}

std::optional<Data> idData(const std::optional<uint32_t>& id) {
  if (!id) return std::nullopt;
  return le32Data(*id);
}

// The PCI functions directly below a device directory, in bus order. Only real directories count:
// a link named like a function would lead elsewhere in the tree, or in a circle.
std::vector<std::pair<PCIAddress, std::string>> functionsBelow(const SysfsTree& tree, std::string_view dir) {
  std::vector<std::pair<PCIAddress, std::string>> functions;
  for (const auto& name : tree.list(dir)) {
    auto address = parseFunctionName(name);
    if (!address) continue;
    if (!tree.isRealDirectory(dir, name)) continue;
    functions.emplace_back(*address, joinPath(dir, name));
  }
  std::sort(functions.begin(), functions.end(), [](const auto& a, const auto& b) { return a.first < b.first; });
  return functions;
}

// The standard header of a function's configuration space (PCI-SIG's PCI Local Bus, revision
// 3.0, 6.1 "Configuration Space Organization", figure 6-1; the bridge header of its PCI-to-PCI
// Bridge Architecture, revision 1.2, 3.2; the CardBus header of PC Card Standard 8.0): sysfs's
// "config" holds its bytes, little-endian. The kernel lets an unprivileged reader have the first
// 64 bytes only, and a capture may hold fewer: a field the file does not reach is absent.
class ConfigHeader {
 public:
  explicit ConfigHeader(std::optional<std::string> bytes) : bytes_(std::move(bytes).value_or(std::string())) {}

  [[nodiscard]] std::optional<uint32_t> vendor() const { return present(word(0x00)); }
  [[nodiscard]] std::optional<uint32_t> device() const { return present(word(0x02)); }
  [[nodiscard]] std::optional<uint32_t> revision() const { return byte(0x08); }
  // Programming interface, subclass and base class at 0x09 to 0x0b, as sysfs's "class" has them.
  [[nodiscard]] std::optional<uint32_t> classCode() const {
    auto low = word(0x09), high = byte(0x0b);
    if (!low || !high) return std::nullopt;
    return *high << 16 | *low;
  }
  // A normal function's header (type 0) holds the subsystem IDs at 0x2c, a CardBus bridge's
  // (type 2) at 0x40; a PCI-to-PCI bridge (type 1) keeps them in a capability, not here.
  [[nodiscard]] std::optional<uint32_t> subsystemVendor() const { return subsystemWord(0); }
  [[nodiscard]] std::optional<uint32_t> subsystemDevice() const { return subsystemWord(2); }
  // A PCI-to-PCI bridge's secondary and subordinate bus numbers, at 0x19 and 0x1a.
  [[nodiscard]] std::optional<uint32_t> secondaryBus() const { return headerType() == 1 ? byte(0x19) : std::nullopt; }
  [[nodiscard]] std::optional<uint32_t> subordinateBus() const { return headerType() == 1 ? byte(0x1a) : std::nullopt; }

 private:
  [[nodiscard]] std::optional<uint32_t> byte(size_t offset) const {
    if (offset >= bytes_.size()) return std::nullopt;
    return static_cast<uint8_t>(bytes_[offset]);
  }
  [[nodiscard]] std::optional<uint32_t> word(size_t offset) const {
    auto low = byte(offset), high = byte(offset + 1);
    if (!low || !high) return std::nullopt;
    return *high << 8 | *low;
  }
  // All ones is what a read of a function that is not there gives.
  static std::optional<uint32_t> present(std::optional<uint32_t> id) { return id == 0xFFFF ? std::nullopt : id; }
  // Bit 7 of the header type says "multi-function", the rest the layout.
  [[nodiscard]] std::optional<uint32_t> headerType() const {
    auto type = byte(0x0e);
    return type ? std::optional<uint32_t>(*type & 0x7f) : std::nullopt;
  }
  [[nodiscard]] std::optional<uint32_t> subsystemWord(size_t at) const {
    auto type = headerType();
    if (type == 0) return word(0x2c + at);
    if (type == 2) return word(0x40 + at);
    return std::nullopt;
  }

  std::string bytes_;
};

void addFunction(BuildContext& context, const PCIAddress& address, const std::string& dir, EntryRef parent) {
  const SysfsTree& tree = context.tree;
  // Each identifier from its own file, as lspci reads them; older kernels lack "revision" (and
  // captures some of the others), and then the function's config space answers, read only then.
  std::optional<ConfigHeader> config;
  auto fromConfig = [&](std::optional<uint32_t> (ConfigHeader::*field)() const) {
    if (!config) config.emplace(tree.readAttribute(dir, "config"));
    return ((*config).*field)();
  };
  auto identifier = [&](std::string_view file, std::optional<uint32_t> (ConfigHeader::*field)() const) {
    auto value = hexAttribute(tree, dir, file);
    return value ? value : fromConfig(field);
  };
  auto vendor = identifier("vendor", &ConfigHeader::vendor);
  auto device = identifier("device", &ConfigHeader::device);
  auto classCode = identifier("class", &ConfigHeader::classCode);
  // Functions sit below bridges only (base class 06); a function whose class says it is none is
  // not listed for any, which spares a directory read for most functions of a large machine.
  const bool mayHoldFunctions = !classCode || (*classCode >> 16) == (kBridgeClass >> 8);
  auto below = mayHoldFunctions ? functionsBelow(tree, dir) : std::vector<std::pair<PCIAddress, std::string>>{};
  bool isBridge = (classCode && (*classCode >> 8) == kBridgeClass) || !below.empty();

  Dictionary properties;
  setIfPresent(properties, "vendor-id", idData(vendor));
  setIfPresent(properties, "device-id", idData(device));
  setIfPresent(properties, "subsystem-vendor-id",
               idData(identifier("subsystem_vendor", &ConfigHeader::subsystemVendor)));
  setIfPresent(properties, "subsystem-id", idData(identifier("subsystem_device", &ConfigHeader::subsystemDevice)));
  setIfPresent(properties, "class-code", idData(classCode));
  setIfPresent(properties, "revision-id", idData(identifier("revision", &ConfigHeader::revision)));
  // The driver bound to the function, as lspci -k names it: the last part of where "driver" leads.
  if (const auto driver = tree.linkTargetBelow(dir, "driver"))
    properties.insert_or_assign("linux,driver", Value(std::string(baseName(*driver))));

  std::string pcidebug =
      std::to_string(address.bus) + ":" + std::to_string(address.device) + ":" + std::to_string(address.function);
  auto busNumber = [&](std::string_view file,
                       std::optional<uint32_t> (ConfigHeader::*field)() const) -> std::optional<int64_t> {
    if (auto value = decimalAttribute(tree, dir, file)) return value;
    if (auto value = fromConfig(field)) return *value;
    return std::nullopt;
  };
  std::optional<int64_t> secondary, subordinate;
  if (isBridge) {
    secondary = busNumber("secondary_bus_number", &ConfigHeader::secondaryBus);
    subordinate = busNumber("subordinate_bus_number", &ConfigHeader::subordinateBus);
  }
  if (secondary && subordinate) pcidebug += "(" + std::to_string(*secondary) + ":" + std::to_string(*subordinate) + ")";
  properties.insert_or_assign("pcidebug", Value(pcidebug));

  std::optional<std::string> compatibleName;
  if (vendor && device) compatibleName = "pci" + tvx::hexFromNumber(*vendor) + "," + tvx::hexFromNumber(*device);
  setIfPresent(properties, "name", compatibleName ? std::optional<Data>(textData(*compatibleName)) : std::nullopt);
  setIfPresent(properties, "IOName", compatibleName);

  // A Mac names a function after its ACPI object, else after its identifiers; the location is
  // the device number, with the function after a comma when it is not 0.
  std::string name = acpiName(tree, dir).value_or(compatibleName.value_or(std::string(baseName(dir))));
  std::string location = tvx::hexFromNumber(address.device, 1, tvx::LetterCase::kUpper);
  if (address.function) location += "," + tvx::hexFromNumber(address.function, 1, tvx::LetterCase::kUpper);
  EntryRef entry = context.builder.add(parent, "IOPCIDevice", std::move(name), std::move(properties), location);
  context.devices.add(dir, entry);

  if (!isBridge) return;
  EntryRef bridge = context.builder.add(entry, "IOPCI2PCIBridge", "IOPP");
  // A function belongs to the one bridge whose bus range holds its bus. A capture may keep a
  // copy of a function's folder below other bridges too (one server's keeps a card below three):
  // where the bridge states its range, a folder outside it is no function of this bridge.
  auto outsideRange = [&](const PCIAddress& child) {
    return secondary && subordinate && (child.bus < *secondary || child.bus > *subordinate);
  };
  for (const auto& [childAddress, childDir] : below)
    if (!outsideRange(childAddress)) addFunction(context, childAddress, childDir, bridge);
}

// The bridge's ACPI object shows its _HID and _UID as "hid" and "uid" (drivers/acpi/device_sysfs.c).
void addHostBridge(BuildContext& context, const PCIAddress& root, const std::string& dir) {
  const SysfsTree& tree = context.tree;
  auto hid = tree.readBelow(dir, "firmware_node/hid");
  auto uid = tree.readBelow(dir, "firmware_node/uid");
  const std::optional<std::string> pnpID = attributeText(hid);

  Dictionary properties;
  setIfPresent(properties, "name", pnpID ? std::optional<Data>(textData(*pnpID)) : std::nullopt);
  if (auto uidText = attributeText(uid)) properties.insert_or_assign("_UID", Value(std::move(*uidText)));
  // The kernel's PCI domain is the ACPI segment group (_SEG) of the bridge, or one it numbered
  // itself (a VMD controller's 10000 and up): the domain its functions are listed under.
  properties.insert_or_assign("_SEG", Value(Number::uint32(root.domain)));

  // A bridge the device tree describes has no ACPI object: a plain platform device, named after
  // its directory, without "name" or "_UID".
  auto acpi = acpiName(tree, dir);
  const char* className = acpi || pnpID ? "IOACPIPlatformDevice" : "IOPlatformDevice";
  std::string name = acpi.value_or(pnpID.value_or(std::string(baseName(dir))));
  EntryRef entry = context.builder.add(context.platformEntry, className, std::move(name), std::move(properties));
  context.devices.add(dir, entry);
  for (const auto& [address, functionDir] : functionsBelow(tree, dir))
    addFunction(context, address, functionDir, entry);
}

// Host bridges by bus order, each with its canonical directory.
using HostBridges = std::map<PCIAddress, std::string>;

// Every bus is listed in sys/class/pci_bus; a root bus's directory sits in its host bridge's
// (sys/devices/pci0000:00/pci_bus/0000:00 on a PC, deeper below a platform device on boards
// whose PCIe controller the device tree describes). Absent without the class folder.
std::optional<HostBridges> hostBridgesFromBuses(const SysfsTree& tree) {
  auto busesDir = tree.resolve("sys/class/pci_bus");
  if (!busesDir) return std::nullopt;
  HostBridges bridges;
  for (const auto& bus : tree.list(*busesDir)) {
    auto busDir = tree.resolveBelow(*busesDir, bus);
    if (!busDir) continue;
    std::string_view bridgeDir(*busDir);
    for (int up = 0; up < 2 && bridgeDir.find('/') != std::string_view::npos; ++up)
      bridgeDir = bridgeDir.substr(0, bridgeDir.rfind('/'));
    if (auto address = parseHostBridgeName(baseName(bridgeDir))) bridges.emplace(*address, bridgeDir);
  }
  return bridges;
}

// Without the class folder (a container, a capture, a kernel built without it) the bridges are
// where lspci finds the devices: each function of sys/bus/pci/devices (Documentation/ABI/testing/
// sysfs-bus-pci) links to its directory below its host bridge; the bridges of a PC also sit
// directly in sys/devices, where a bus without a listed function still shows. A function whose
// directory lies below no host bridge (a capture that copied it flat) has no place in the tree.
HostBridges hostBridgesFromDevices(const SysfsTree& tree) {
  HostBridges bridges;
  if (auto devicesDir = tree.resolve("sys/bus/pci/devices")) {
    // Each link's text names its bridge; the bridge's path is then resolved once, strictly, and
    // counts where it leads. One readlink per function instead of a walk through each component
    // of its path, which on a large machine is most of the cost of finding the bridges.
    std::set<std::string> candidates;
    for (const auto& name : tree.list(*devicesDir)) {
      auto dir = tree.linkTargetBelow(*devicesDir, name);
      if (!dir) dir = tree.resolveBelow(*devicesDir, name);
      if (!dir) continue;
      for (std::string_view up(*dir); up.find('/') != std::string_view::npos;) {
        up = up.substr(0, up.rfind('/'));
        if (parseHostBridgeName(baseName(up))) {
          candidates.emplace(up);
          break;
        }
      }
    }
    for (const auto& candidate : candidates)
      if (auto canonical = tree.resolve(candidate))
        if (auto address = parseHostBridgeName(baseName(*canonical))) bridges.emplace(*address, *canonical);
  }
  if (auto devices = tree.resolve("sys/devices"))
    for (const auto& name : tree.list(*devices))
      if (auto address = parseHostBridgeName(name); address && tree.isRealDirectory(*devices, name))
        bridges.emplace(*address, joinPath(*devices, name));
  return bridges;
}

constexpr uint32_t kVendorAMD = 0x1002;
constexpr uint32_t kVendorIntel = 0x8086;

struct Connector {
  std::string card;  // "card0"
  std::string name;  // "eDP-1"
};

// "card0-eDP-1" -> card0, eDP-1; render nodes and the cards themselves are no connectors, and
// neither is a writeback connector, which feeds a frame back to memory and drives no display.
std::optional<Connector> parseConnectorName(std::string_view name) {
  if (!name.starts_with("card")) return std::nullopt;
  size_t dash = name.find('-');
  if (dash == std::string_view::npos || dash == 4 || dash + 1 == name.size()) return std::nullopt;
  if (name.substr(dash + 1).starts_with("Writeback")) return std::nullopt;
  for (size_t i = 4; i < dash; ++i)
    if (name[i] < '0' || name[i] > '9') return std::nullopt;
  return Connector{std::string(name.substr(0, dash)), std::string(name.substr(dash + 1))};
}

void addConnectors(BuildContext& context, EntryRef gpu, uint32_t vendor, const std::vector<std::string>& names) {
  for (size_t index = 0; index < names.size(); ++index) {
    std::string location = std::to_string(index);
    if (vendor == kVendorAMD) {
      context.builder.add(gpu, "AtiFbStub", names[index], {}, location);
    } else if (vendor == kVendorIntel) {
      context.builder.add(gpu, "AppleIntelFramebuffer", names[index], {}, location);
    } else {
      EntryRef device = context.builder.add(gpu, "IONDRVDevice", names[index], {}, location);
      context.builder.add(device, "IONDRVFramebuffer", names[index]);
    }
  }
}

}  // namespace

// Documentation/ABI/testing/sysfs-bus-pci: a function is named by its location,
// Domain:Bus:Device.Function; a VMD domain runs past four digits.
std::optional<PCIAddress> parseFunctionName(std::string_view name) {
  auto domain = takeHexField(name, 8, ':');
  auto bus = domain ? takeHexField(name, 2, ':') : std::nullopt;
  auto device = bus ? takeHexField(name, 2, '.') : std::nullopt;
  auto function = device ? takeHexField(name, 1, '\0') : std::nullopt;
  if (!function || *device > 0x1f || *function > 7) return std::nullopt;
  return PCIAddress{*domain, *bus, *device, *function};
}

std::optional<PCIAddress> parseHostBridgeName(std::string_view name) {
  if (!name.starts_with("pci")) return std::nullopt;
  name.remove_prefix(3);
  auto domain = takeHexField(name, 8, ':');
  auto bus = domain ? takeHexField(name, 2, '\0') : std::nullopt;
  if (!bus) return std::nullopt;
  return PCIAddress{*domain, *bus, 0, 0};
}

void addPCIEntries(BuildContext& context) {
  auto bridges = hostBridgesFromBuses(context.tree);
  if (!bridges) bridges = hostBridgesFromDevices(context.tree);
  for (const auto& [address, dir] : *bridges) addHostBridge(context, address, dir);
}

void addFramebufferEntries(BuildContext& context) {
  const SysfsTree& tree = context.tree;
  auto classDir = tree.resolve("sys/class/drm");
  if (!classDir) return;

  // Connectors by card, each card's in name order (the listing is sorted).
  std::map<std::string, std::vector<std::string>> connectorsByCard;
  for (const auto& name : tree.list(*classDir))
    if (auto connector = parseConnectorName(name)) connectorsByCard[connector->card].push_back(connector->name);

  for (const auto& [card, names] : connectorsByCard) {
    auto gpuDir = tree.resolveBelow(*classDir, card + "/device");
    if (!gpuDir) continue;
    auto gpu = context.devices.at(*gpuDir);
    // The vendor as the function's entry has it, from its config space where the file is missing.
    auto vendor = hexAttribute(tree, *gpuDir, "vendor");
    if (!vendor) {
      const ConfigHeader config(tree.readAttribute(*gpuDir, "config"));
      vendor = config.vendor();
    }
    if (!gpu || !vendor) continue;
    addConnectors(context, *gpu, *vendor, names);
  }
}

}  // namespace tvx::os::linux_source
