// The platform expert device and the boot ROM's device-tree entry, from the firmware's identity.
#pragma once

#include "os/linux/device_entries.h"

namespace tvx::os::linux_sysfs {

// Adds "IOPlatformExpertDevice" under the root when the machine has DMI tables or a device tree,
// and "rom@0" in the device-tree plane when DMI names a BIOS. Answers the entry that the machine's
// devices hang under: the platform expert, or the root on a machine whose firmware tells nothing.
[[nodiscard]] EntryRef addPlatformEntries(const SysfsTree& tree, RegistryBuilder& builder);

}  // namespace tvx::os::linux_sysfs
