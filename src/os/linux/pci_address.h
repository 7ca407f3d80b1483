// Names of PCI directories in sysfs: host bridges "pci0000:00" and functions "0000:00:1f.3".
#pragma once

#include <cstdint>
#include <optional>
#include <string_view>
#include <tuple>

namespace tvx::os::linux_sysfs {

struct PCIAddress {
  uint32_t domain = 0;
  uint32_t bus = 0;
  uint32_t device = 0;
  uint32_t function = 0;

  // Bus order: domain, bus, device, function.
  friend bool operator<(const PCIAddress& a, const PCIAddress& b) {
    return std::tie(a.domain, a.bus, a.device, a.function) < std::tie(b.domain, b.bus, b.device, b.function);
  }
};

// "DDDD:BB:DD.F" (hexadecimal domain, bus and device; function 0-7). Absent for any other name.
[[nodiscard]] std::optional<PCIAddress> parseFunctionName(std::string_view name);
// "pciDDDD:BB", a host bridge's directory; the answer has device and function 0.
[[nodiscard]] std::optional<PCIAddress> parseHostBridgeName(std::string_view name);

}  // namespace tvx::os::linux_sysfs
