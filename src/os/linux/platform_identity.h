// The machine's identity as the firmware tells it: DMI on PCs and Intel Macs, the flattened
// device tree on boards without DMI. It becomes the platform expert entry and the boot ROM's
// device-tree entry of the registry.
#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "os/linux/sysfs_tree.h"

namespace tvx::os::linux_sysfs {

// Each value absent when the firmware gives none or its file is unreadable (DMI serials and
// UUIDs are readable by root only).
struct PlatformIdentity {
  std::optional<std::string> model;
  std::optional<std::string> serial;
  std::optional<std::string> uuid;
  std::optional<std::string> boardID;
  std::optional<std::string> manufacturer;
};

struct BootROM {
  std::optional<std::string> version;
  std::optional<std::string> releaseDate;  // month/day/two-digit year, as a Mac's ROM writes it
};

// Absent when the machine has no DMI tables (no sys/class/dmi/id).
[[nodiscard]] std::optional<PlatformIdentity> readDMIIdentity(const SysfsTree& tree);
[[nodiscard]] std::optional<BootROM> readDMIBootROM(const SysfsTree& tree);

// Absent when the machine has no device tree (no proc/device-tree).
[[nodiscard]] std::optional<PlatformIdentity> readDeviceTreeIdentity(const SysfsTree& tree);

// DMI's BIOS date "10/31/2013" as a Mac's ROM writes it, "10/31/13". Absent for a malformed date
// and for years outside 2000-2099, which the two-digit form read as 20yy cannot carry (DMI's own
// two-digit years mean 19yy).
[[nodiscard]] std::optional<std::string> romDateFromDMI(std::string_view dmiDate);

}  // namespace tvx::os::linux_sysfs
