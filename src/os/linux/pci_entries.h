// The PCI tree: host bridges as ACPI platform devices, functions as "IOPCIDevice" entries.
#pragma once

#include "os/linux/device_entries.h"

namespace tvx::os::linux_sysfs {

// Adds every host bridge (a sys/devices/.../pciDDDD:BB directory) under the platform entry and the functions
// below it in bus order, each recorded in the context's device entries.
void addPCIEntries(BuildContext& context);

}  // namespace tvx::os::linux_sysfs
