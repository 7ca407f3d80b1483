// Ethernet interfaces as a Mac's registry has them: an "IOEthernetController" holding the
// hardware address, with its "IOEthernetInterface" below it.
#pragma once

#include "os/linux/device_entries.h"

namespace tvx::os::linux_sysfs {

// Adds every Ethernet-type interface of sys/class/net that belongs to a device (virtual ones such
// as lo, bridges and tunnels have none), under the entry of its device or the platform entry.
void addNetworkEntries(BuildContext& context);

}  // namespace tvx::os::linux_sysfs
