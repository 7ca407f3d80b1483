// Display connectors as framebuffer services under their GPU's PCI entry.
#pragma once

#include "os/linux/device_entries.h"

namespace tvx::os::linux_sysfs {

// Adds one framebuffer service per DRM connector (sys/class/drm/cardN-<connector>) of a GPU that
// has a PCI entry, with the class a Mac's driver for that vendor would use.
void addFramebufferEntries(BuildContext& context);

}  // namespace tvx::os::linux_sysfs
