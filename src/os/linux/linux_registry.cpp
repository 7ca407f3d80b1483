// SPDX-License-Identifier: MIT
// Building the Linux machine's registry, and the top of it: the platform expert and the boot ROM,
// from the firmware's identity (DMI tables in sys/class/dmi/id, or the flattened device tree in
// proc/device-tree, each also where a capture keeps it without the link), which the kernel value hw.model reads as
// well. The other readers add their kinds of entry below the platform expert.
#include "os/linux/linux_registry.h"

#include <array>
#include <utility>

#include "foundation/text_scan.h"
#include "foundation/utf8.h"

namespace tvx::os::linux_source {

namespace {

// The UUID in the upper-case form a Mac's "IOPlatformUUID" has; Linux writes it in lower case.
std::optional<std::string> upperCased(std::optional<std::string> text) {
  if (text)
    for (char& c : *text)
      if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
  return text;
}

// The first string of a device-tree property (a text property holds one, a list several); empty
// strings between the zero bytes do not count.
std::optional<std::string> firstString(const SysfsTree& tree, std::string_view dir, std::string_view name) {
  auto bytes = tree.readAttribute(dir, name);
  if (!bytes) return std::nullopt;
  const auto strings = tvx::tokens(*bytes, std::string_view("\0", 1));
  if (strings.empty()) return std::nullopt;
  return std::string(strings.front());
}

// Where a firmware keeps its identity: the folders that may hold it, the first one found
// answering, how a value is read from it, and the file of each value ("" where the firmware has
// none).
struct IdentityFiles {
  std::array<std::string_view, 2> dirs;
  std::optional<std::string> (*value)(const SysfsTree& tree, std::string_view dir, std::string_view name);
  std::string_view model, serial, uuid, boardID, manufacturer;
};

// drivers/firmware/dmi-id.c: one attribute per DMI string, its text and a line feed;
// product_serial and product_uuid have mode 0400, so an ordinary user reads them as absent. The
// device has no parent, so its attributes live in sys/devices/virtual/dmi/id and
// sys/class/dmi/id is a link there; a capture may keep either.
constexpr IdentityFiles kDMIFiles{.dirs = {"sys/class/dmi/id", "sys/devices/virtual/dmi/id"},
                                  .value = &textAttribute,
                                  .model = "product_name",
                                  .serial = "product_serial",
                                  .uuid = "product_uuid",
                                  .boardID = "board_name",
                                  .manufacturer = "sys_vendor"};

// Documentation/ABI/testing/sysfs-firmware-ofw: the proc/device-tree link, not the folder it
// leads to, is the stable way to the device tree (sys/firmware/devicetree/base is read where a
// capture kept only the folder), and its properties are the tree's raw bytes:
// texts end in a zero byte, lists are zero-separated. The board's most specific "compatible"
// string ("vendor,board") names the board the way a Mac's board-id does; the tree has no UUID and
// no maker's name of its own.
constexpr IdentityFiles kDeviceTreeFiles{.dirs = {"proc/device-tree", "sys/firmware/devicetree/base"},
                                         .value = &firstString,
                                         .model = "model",
                                         .serial = "serial-number",
                                         .uuid = "",
                                         .boardID = "compatible",
                                         .manufacturer = ""};

std::optional<std::string> identityFolder(const SysfsTree& tree, const IdentityFiles& files) {
  for (std::string_view dir : files.dirs)
    if (auto resolved = tree.resolve(dir)) return resolved;
  return std::nullopt;
}

std::optional<PlatformIdentity> readIdentity(const SysfsTree& tree, const IdentityFiles& files) {
  auto dir = identityFolder(tree, files);
  if (!dir) return std::nullopt;
  // The firmware's texts are bytes: one that is no UTF-8 (a Latin-1 letter in a product name) is
  // read with its ill-formed bytes as U+FFFD, so that the name is there, not absent without reason.
  auto value = [&](std::string_view name) -> std::optional<std::string> {
    auto text = name.empty() ? std::nullopt : files.value(tree, *dir, name);
    if (!text) return std::nullopt;
    return tvx::decodeUtf8Lossy(*text);
  };
  PlatformIdentity identity;
  identity.model = value(files.model);
  identity.serial = value(files.serial);
  identity.uuid = upperCased(value(files.uuid));
  identity.boardID = value(files.boardID);
  identity.manufacturer = value(files.manufacturer);
  return identity;
}

std::optional<Data> nulTerminated(const std::optional<std::string>& text) {
  if (!text) return std::nullopt;
  return textData(*text);
}

// A Mac stores the model, board and maker names as data ending in a zero byte, and the serial
// number and UUID as strings; readers depend on those kinds.
Dictionary platformProperties(const PlatformIdentity& identity) {
  Dictionary properties;
  setIfPresent(properties, "model", nulTerminated(identity.model));
  setIfPresent(properties, "board-id", nulTerminated(identity.boardID));
  setIfPresent(properties, "manufacturer", nulTerminated(identity.manufacturer));
  setIfPresent(properties, "IOPlatformSerialNumber", identity.serial);
  setIfPresent(properties, "IOPlatformUUID", identity.uuid);
  return properties;
}

}  // namespace

// PCI entries come first, since network controllers and framebuffers hang under the entry of their
// PCI device.
std::shared_ptr<const Registry> buildLinuxRegistry(const std::filesystem::path& root) {
  SysfsTree tree(root);
  RegistryBuilder builder;
  BuildContext context{tree, builder, addPlatformEntries(tree, builder), {}};
  addPCIEntries(context);
  addFramebufferEntries(context);
  addNetworkEntries(context);
  addPowerSupplyEntries(context);
  return std::move(builder).build();
}

std::optional<EntryRef> DeviceEntries::at(std::string_view canonicalPath) const {
  auto it = byPath_.find(canonicalPath);
  if (it == byPath_.end()) return std::nullopt;
  return it->second;
}

std::optional<EntryRef> DeviceEntries::nearest(std::string_view canonicalPath) const {
  while (!canonicalPath.empty()) {
    if (auto entry = at(canonicalPath)) return entry;
    size_t slash = canonicalPath.rfind('/');
    canonicalPath = slash == std::string_view::npos ? std::string_view() : canonicalPath.substr(0, slash);
  }
  return std::nullopt;
}

std::optional<std::string> FirmwareIdentity::model() const {
  for (const auto* identity : {&dmi, &deviceTree})
    if (*identity && (*identity)->model) return (*identity)->model;
  return std::nullopt;
}

FirmwareIdentity readFirmwareIdentity(const SysfsTree& tree) {
  return {readIdentity(tree, kDMIFiles), readIdentity(tree, kDeviceTreeFiles)};
}

std::optional<BootROM> readDMIBootROM(const SysfsTree& tree) {
  auto dir = identityFolder(tree, kDMIFiles);
  if (!dir) return std::nullopt;
  BootROM rom;
  rom.version = textAttribute(tree, *dir, "bios_version");
  if (auto date = textAttribute(tree, *dir, "bios_date")) rom.releaseDate = romDateFromDMI(*date);
  return rom;
}

std::optional<std::string> romDateFromDMI(std::string_view dmiDate) {
  // Exactly "MM/DD/YYYY": two digits, two digits, four digits.
  if (dmiDate.size() != 10 || dmiDate[2] != '/' || dmiDate[5] != '/') return std::nullopt;
  for (size_t i = 0; i < dmiDate.size(); ++i)
    if (i != 2 && i != 5 && !tvx::isDecimalDigit(dmiDate[i])) return std::nullopt;
  auto number = [&](size_t at, size_t len) { return tvx::wholeNumber<int64_t>(dmiDate.substr(at, len)).value_or(-1); };
  int64_t month = number(0, 2), day = number(3, 2), year = number(6, 4);
  if (month < 1 || month > 12 || day < 1 || day > 31 || year < 2000 || year > 2099) return std::nullopt;
  return std::string(dmiDate.substr(0, 6)) + std::string(dmiDate.substr(8, 2));
}

EntryRef addPlatformEntries(const SysfsTree& tree, RegistryBuilder& builder) {
  if (auto rom = readDMIBootROM(tree)) {
    // The ROM's texts are data ending in a zero byte, as on a Mac.
    Dictionary properties;
    setIfPresent(properties, "version", nulTerminated(rom->version));
    setIfPresent(properties, "release-date", nulTerminated(rom->releaseDate));
    builder.add(builder.root(), "IOService", "rom", std::move(properties), "0", Plane::DeviceTree);
  }

  const FirmwareIdentity firmware = readFirmwareIdentity(tree);
  const auto& identity = firmware.platform();
  if (!identity) return builder.root();
  // A Mac's platform expert is named after the model identifier.
  std::string name = identity->model.value_or("IOPlatformExpertDevice");
  return builder.add(builder.root(), "IOPlatformExpertDevice", std::move(name), platformProperties(*identity));
}

}  // namespace tvx::os::linux_source
