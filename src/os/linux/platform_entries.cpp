// Platform expert and boot ROM entries. A Mac stores the model, board and maker names and the
// ROM's texts as data ending in a zero byte, and the serial number and UUID as strings; readers
// depend on those kinds, so they are kept here.
#include "os/linux/platform_entries.h"

#include "os/linux/platform_identity.h"

namespace tvx::os::linux_sysfs {

namespace {

std::optional<Data> nulTerminated(const std::optional<std::string>& text) {
  if (!text) return std::nullopt;
  return textData(*text);
}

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

EntryRef addPlatformEntries(const SysfsTree& tree, RegistryBuilder& builder) {
  if (auto rom = readDMIBootROM(tree)) {
    Dictionary properties;
    setIfPresent(properties, "version", nulTerminated(rom->version));
    setIfPresent(properties, "release-date", nulTerminated(rom->releaseDate));
    builder.add(builder.root(), "IOService", "rom", std::move(properties), "0", Plane::DeviceTree);
  }

  auto identity = readDMIIdentity(tree);
  if (!identity) identity = readDeviceTreeIdentity(tree);
  if (!identity) return builder.root();
  // A Mac's platform expert is named after the model identifier.
  std::string name = identity->model.value_or("IOPlatformExpertDevice");
  return builder.add(builder.root(), "IOPlatformExpertDevice", std::move(name), platformProperties(*identity));
}

}  // namespace tvx::os::linux_sysfs
