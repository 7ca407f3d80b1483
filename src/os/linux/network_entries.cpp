// Network interfaces. The controller entry carries "IOMACAddress" (six bytes of data) and the
// interface entry "BSD Name" and "IOPrimaryInterface": true on the interface of the default route,
// or on the first interface when no route leads out, false on the others.
#include "os/linux/network_entries.h"

#include <vector>

#include "os/linux/route_table.h"
#include "os/linux/sysfs_attributes.h"
#include "os/linux/sysfs_text.h"

namespace tvx::os::linux_sysfs {

namespace {

constexpr int64_t kEthernetType = 1;  // ARPHRD_ETHER, also the type of Wi-Fi interfaces

struct Interface {
  std::string name;
  std::string dir;        // canonical sys/devices/.../net/<name>
  std::string deviceDir;  // canonical directory of the device behind it
};

std::vector<Interface> ethernetInterfaces(const SysfsTree& tree) {
  std::vector<Interface> found;
  auto classDir = tree.resolve("sys/class/net");
  if (!classDir) return found;
  for (const auto& name : tree.list(*classDir)) {
    auto dir = tree.resolveBelow(*classDir, name);
    if (!dir) continue;
    if (decimalAttribute(tree, *dir, "type") != kEthernetType) continue;
    auto deviceDir = tree.resolveBelow(*dir, "device");
    if (!deviceDir) continue;
    found.push_back({name, *dir, *deviceDir});
  }
  return found;
}

std::optional<std::string> primaryInterfaceName(const SysfsTree& tree, const std::vector<Interface>& interfaces) {
  std::optional<std::string> routed;
  if (auto table = tree.read("proc/net/route")) routed = defaultRouteInterfaceIPv4(*table);
  if (!routed)
    if (auto table = tree.read("proc/net/ipv6_route")) routed = defaultRouteInterfaceIPv6(*table);
  for (const auto& interface : interfaces)
    if (routed && interface.name == *routed) return routed;
  if (interfaces.empty()) return std::nullopt;
  return interfaces.front().name;
}

}  // namespace

void addNetworkEntries(BuildContext& context) {
  const SysfsTree& tree = context.tree;
  auto interfaces = ethernetInterfaces(tree);
  auto primary = primaryInterfaceName(tree, interfaces);
  for (const auto& interface : interfaces) {
    Dictionary controllerProperties;
    if (auto text = tree.readAttribute(interface.dir, "address"))
      if (auto mac = parseMACAddress(*text))
        controllerProperties.insert_or_assign("IOMACAddress", Value(Data(std::vector<uint8_t>(mac->begin(), mac->end()))));
    // The controller is named after its driver, as a Mac's controller entries are.
    auto driver = tree.resolveBelow(interface.deviceDir, "driver");
    std::string controllerName = driver ? std::string(baseName(*driver)) : "IOEthernetController";
    EntryRef parent = context.devices.nearest(interface.deviceDir).value_or(context.platformEntry);
    EntryRef controller = context.builder.add(parent, "IOEthernetController", std::move(controllerName),
                                              std::move(controllerProperties));

    Dictionary properties;
    properties.insert_or_assign("BSD Name", Value(interface.name));
    properties.insert_or_assign("IOPrimaryInterface", Value(primary && interface.name == *primary));
    context.builder.add(controller, "IOEthernetInterface", interface.name, std::move(properties));
  }
}

}  // namespace tvx::os::linux_sysfs
