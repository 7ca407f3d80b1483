// The platform expert device and the boot ROM's device-tree entry, from the firmware's identity.
#pragma once

#include "os/linux/device_entries.h"

namespace tvx::os::linux_sysfs {

// Adds "IOPlatformExpertDevice" under the root, with the identity from DMI or else the device
// tree, and "rom@0" in the device-tree plane when the machine has DMI tables. Every machine has a
// platform expert, as every Mac has: on one whose firmware tells nothing (a small virtual machine)
// it is there without identity keys, and the platform report says what is missing. Answers the
// entry, which the machine's devices hang under.
[[nodiscard]] EntryRef addPlatformEntries(const SysfsTree& tree, RegistryBuilder& builder);

}  // namespace tvx::os::linux_sysfs
