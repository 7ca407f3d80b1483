// The built-in class table. Classes a snapshot names beyond these are added per registry
// (a `<class A:B:C>` header of `ioreg -i`); a class nobody describes is taken as a service.
#include "os/class_hierarchy.h"

#include <algorithm>
#include <array>
#include <utility>

namespace tvx::os {

namespace {

using Link = std::pair<std::string_view, std::string_view>;  // class, direct superclass

// Sorted by class name, for binary search.
constexpr std::array kLinks = std::to_array<Link>({
    {"AppleACPIPCI", "IOPCIBridge"},
    {"AppleACPIPlatformExpert", "IOACPIPlatformExpert"},
    {"AppleIntelFramebuffer", "IOFramebuffer"},
    {"AppleSMC", "IOService"},
    {"AppleSmartBattery", "IOPMPowerSource"},
    {"AtiFbStub", "IOFramebuffer"},
    {"IOACPIPlatformDevice", "IOPlatformDevice"},
    {"IOACPIPlatformExpert", "IOPlatformExpert"},
    {"IODTPlatformExpert", "IOPlatformExpert"},
    {"IOEthernetController", "IONetworkController"},
    {"IOEthernetInterface", "IONetworkInterface"},
    {"IOFramebuffer", "IOGraphicsDevice"},
    {"IOGraphicsDevice", "IOService"},
    {"IONDRVDevice", "IOPlatformDevice"},
    {"IONDRVFramebuffer", "IOFramebuffer"},
    {"IONetworkController", "IOService"},
    {"IONetworkInterface", "IOService"},
    {"IOPCI2PCIBridge", "IOPCIBridge"},
    {"IOPCIBridge", "IOService"},
    {"IOPCIDevice", "IOService"},
    {"IOPMPowerSource", "IOService"},
    {"IOPlatformDevice", "IOService"},
    {"IOPlatformExpert", "IOService"},
    {"IOPlatformExpertDevice", "IOService"},
    {"IORegistryEntry", "OSObject"},
    {"IOResources", "IOService"},
    {"IOService", "IORegistryEntry"},
    {"IOUserIterator", "OSObject"},
});

constexpr bool sortedByClass() {
  for (size_t i = 1; i < kLinks.size(); ++i)
    if (!(kLinks[i - 1].first < kLinks[i].first)) return false;
  return true;
}
static_assert(sortedByClass(), "the class table must stay sorted for lookup");

}  // namespace

std::optional<std::string_view> builtinSuperclass(std::string_view className) {
  auto it = std::lower_bound(kLinks.begin(), kLinks.end(), className,
                             [](const Link& link, std::string_view name) { return link.first < name; });
  if (it == kLinks.end() || it->first != className) return std::nullopt;
  return it->second;
}

}  // namespace tvx::os
