// Framebuffer services. A Mac shows an AMD adapter's ports as "AtiFbStub" services and an Intel
// adapter's as "AppleIntelFramebuffer" services; other adapters have "IONDRVDevice" services, each
// with one framebuffer child that carries the name. Each service is named after its connector
// ("eDP-1", "HDMI-A-1") and placed at its index among the adapter's connectors, so the graphics
// report counts one port per connector.
#include "os/linux/framebuffer_entries.h"

#include <map>
#include <vector>

#include "os/linux/sysfs_attributes.h"

namespace tvx::os::linux_sysfs {

namespace {

constexpr uint32_t kVendorAMD = 0x1002;
constexpr uint32_t kVendorIntel = 0x8086;

struct Connector {
  std::string card;  // "card0"
  std::string name;  // "eDP-1"
};

// "card0-eDP-1" -> card0, eDP-1; render nodes and the cards themselves are no connectors, and
// neither is a writeback connector, which feeds a frame back to memory and drives no display.
std::optional<Connector> parseConnectorName(std::string_view name) {
  if (!name.starts_with("card")) return std::nullopt;
  size_t dash = name.find('-');
  if (dash == std::string_view::npos || dash == 4 || dash + 1 == name.size()) return std::nullopt;
  if (name.substr(dash + 1).starts_with("Writeback")) return std::nullopt;
  for (size_t i = 4; i < dash; ++i)
    if (name[i] < '0' || name[i] > '9') return std::nullopt;
  return Connector{std::string(name.substr(0, dash)), std::string(name.substr(dash + 1))};
}

void addConnectors(BuildContext& context, EntryRef gpu, uint32_t vendor, const std::vector<std::string>& names) {
  for (size_t index = 0; index < names.size(); ++index) {
    std::string location = std::to_string(index);
    if (vendor == kVendorAMD) {
      context.builder.add(gpu, "AtiFbStub", names[index], {}, location);
    } else if (vendor == kVendorIntel) {
      context.builder.add(gpu, "AppleIntelFramebuffer", names[index], {}, location);
    } else {
      EntryRef device = context.builder.add(gpu, "IONDRVDevice", names[index], {}, location);
      context.builder.add(device, "IONDRVFramebuffer", names[index]);
    }
  }
}

}  // namespace

void addFramebufferEntries(BuildContext& context) {
  const SysfsTree& tree = context.tree;
  auto classDir = tree.resolve("sys/class/drm");
  if (!classDir) return;

  // Connectors by card, each card's in name order (the listing is sorted).
  std::map<std::string, std::vector<std::string>> connectorsByCard;
  for (const auto& name : tree.list(*classDir))
    if (auto connector = parseConnectorName(name)) connectorsByCard[connector->card].push_back(connector->name);

  for (const auto& [card, names] : connectorsByCard) {
    auto gpuDir = tree.resolveBelow(*classDir, card + "/device");
    if (!gpuDir) continue;
    auto gpu = context.devices.at(*gpuDir);
    auto vendor = hexAttribute(tree, *gpuDir, "vendor");
    if (!gpu || !vendor) continue;
    addConnectors(context, *gpu, *vendor, names);
  }
}

}  // namespace tvx::os::linux_sysfs
