// Building the Linux machine's registry: each reader adds its kind of entry. PCI entries come
// first, since network controllers and framebuffers hang under the entry of their PCI device.
#include "os/linux/linux_registry.h"

#include "os/linux/framebuffer_entries.h"
#include "os/linux/network_entries.h"
#include "os/linux/pci_entries.h"
#include "os/linux/platform_entries.h"
#include "os/linux/power_supply_entries.h"

namespace tvx::os {

std::shared_ptr<const Registry> buildLinuxRegistry(const std::filesystem::path& root) {
  linux_sysfs::SysfsTree tree(root);
  RegistryBuilder builder;
  linux_sysfs::BuildContext context{tree, builder, linux_sysfs::addPlatformEntries(tree, builder), {}};
  linux_sysfs::addPCIEntries(context);
  linux_sysfs::addFramebufferEntries(context);
  linux_sysfs::addNetworkEntries(context);
  linux_sysfs::addPowerSupplyEntries(context);
  return std::move(builder).build();
}

}  // namespace tvx::os
