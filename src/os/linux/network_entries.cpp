// SPDX-License-Identifier: MIT
// Network interfaces as a Mac's registry has them, and the routing tables that say which one is
// primary. The controller entry carries "IOMACAddress" (six bytes of data) and the interface entry
// "BSD Name" and "IOPrimaryInterface": true on the interface of the default route, or on the first
// interface when no route leads out, false on the others.
//
// Both routing tables (proc/net/route, proc/net/ipv6_route) are whitespace-separated columns of
// hexadecimal fields; a route counts when it is up (RTF_UP) and not a reject route (RTF_REJECT,
// the "unreachable" defaults the kernel keeps on lo).
#include <cstdint>
#include <limits>
#include <vector>

#include "foundation/text_scan.h"
#include "os/linux/linux_registry.h"

namespace tvx::os::linux_source {

namespace {

constexpr uint32_t kRouteUp = 0x0001;
constexpr uint32_t kRouteReject = 0x0200;

std::optional<uint32_t> hexField(std::string_view field) { return tvx::wholeNumber<uint32_t>(field, 16); }

bool allZeros(std::string_view field) {
  return !field.empty() && field.find_first_not_of('0') == std::string_view::npos;
}

// Walks the table's lines and keeps the best default route. `pick` answers the interface and
// metric of a line that is a usable default route.
template <class Pick>
std::optional<std::string> bestDefault(std::string_view table, Pick pick) {
  std::optional<std::string> best;
  uint32_t bestMetric = std::numeric_limits<uint32_t>::max();
  while (!table.empty()) {
    size_t newline = table.find('\n');
    std::string_view line = table.substr(0, newline);
    table = newline == std::string_view::npos ? std::string_view() : table.substr(newline + 1);
    std::string_view interface;
    uint32_t metric = 0;
    if (!pick(tvx::tokens(line, tvx::kBlanks), interface, metric)) continue;
    if (!best || metric < bestMetric) {
      best = std::string(interface);
      bestMetric = metric;
    }
  }
  return best;
}

bool usable(std::optional<uint32_t> flags) { return flags && (*flags & kRouteUp) && !(*flags & kRouteReject); }

// Documentation/ABI/testing/sysfs-class-net: "type" is the interface's ARPHRD_* protocol type in
// decimal (include/uapi/linux/if_arp.h).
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

std::optional<std::string> defaultRouteInterfaceIPv4(std::string_view procNetRoute) {
  // Iface Destination Gateway Flags RefCnt Use Metric Mask MTU Window IRTT
  return bestDefault(procNetRoute,
                     [](const std::vector<std::string_view>& f, std::string_view& interface, uint32_t& metric) {
                       if (f.size() < 8 || !allZeros(f[1]) || !allZeros(f[7]) || !usable(hexField(f[3]))) return false;
                       auto m = hexField(f[6]);
                       if (!m) return false;
                       interface = f[0];
                       metric = *m;
                       return true;
                     });
}

std::optional<std::string> defaultRouteInterfaceIPv6(std::string_view procNetIPv6Route) {
  // destination prefix-length source source-prefix-length next-hop metric refcount use flags iface
  return bestDefault(
      procNetIPv6Route, [](const std::vector<std::string_view>& f, std::string_view& interface, uint32_t& metric) {
        if (f.size() < 10 || !allZeros(f[0]) || !allZeros(f[1]) || !usable(hexField(f[8])) || f[9] == "lo")
          return false;
        auto m = hexField(f[5]);
        if (!m) return false;
        interface = f[9];
        metric = *m;
        return true;
      });
}

void addNetworkEntries(BuildContext& context) {
  const SysfsTree& tree = context.tree;
  auto interfaces = ethernetInterfaces(tree);
  auto primary = primaryInterfaceName(tree, interfaces);
  for (const auto& interface : interfaces) {
    Dictionary controllerProperties;
    if (auto text = tree.readAttribute(interface.dir, "address"))
      if (auto mac = parseMACAddress(*text))
        controllerProperties.insert_or_assign("IOMACAddress",
                                              Value(Data(std::vector<uint8_t>(mac->begin(), mac->end()))));
    // The controller is named after its driver, as a Mac's controller entries are.
    auto driver = tree.resolveBelow(interface.deviceDir, "driver");
    std::string controllerName = driver ? std::string(baseName(*driver)) : "IOEthernetController";
    EntryRef parent = context.devices.nearest(interface.deviceDir).value_or(context.platformEntry);
    EntryRef controller =
        context.builder.add(parent, "IOEthernetController", std::move(controllerName), std::move(controllerProperties));

    Dictionary properties;
    properties.insert_or_assign("BSD Name", Value(interface.name));
    properties.insert_or_assign("IOPrimaryInterface", Value(primary && interface.name == *primary));
    context.builder.add(controller, "IOEthernetInterface", interface.name, std::move(properties));
  }
}

}  // namespace tvx::os::linux_source
