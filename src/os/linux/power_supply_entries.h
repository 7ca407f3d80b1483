// Batteries as a Mac's "AppleSmartBattery" power-source services.
#pragma once

#include "os/linux/device_entries.h"

namespace tvx::os::linux_sysfs {

// Adds one "AppleSmartBattery" under the platform entry for each supply of type Battery in
// sys/class/power_supply; "ExternalConnected" says whether a mains or USB supply is online.
void addPowerSupplyEntries(BuildContext& context);

}  // namespace tvx::os::linux_sysfs
