// SPDX-License-Identifier: MIT
// The PCI listing as lspci users read it, from the library's lspci forms (pciDevice::lspciLine and
// the rest): the order of the lines, the lines -v adds, the JSON of a device and the tree of -t.
// The registry gives no PCI domain, so every device is in domain 0000.
#pragma once

#include <tarvex/pci.h>

#include <cstdint>
#include <memory>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <vector>

namespace tarvex_cli {

using PciDevices = std::vector<std::shared_ptr<pciDevice>>;

// In the order lspci lists them: by bus, slot and function (the registry's order otherwise).
void sortBySlot(PciDevices& devices);

// The lines -k adds below a device's line, as lspci -k: the subsystem and the kernel driver in use.
[[nodiscard]] std::string pciKernelLines(const pciDevice& device, pciNames names);

// The lines -v adds below a device's line, each indented by a tab: the programming interface,
// the lines of -k, and the device's EFI device path where one can be built.
[[nodiscard]] std::string pciDetails(const pciDevice& device, pciNames names,
                                     const std::optional<std::string>& devicePath);

// How lspci -m writes a device: one line of quoted fields, or (-v) one "Name:\tvalue" line a
// field with a blank line after; `stable` is -mm, `domains` -D, `kernel` -k (the driver's field).
struct MachineForm {
  bool verbose = false;
  bool stable = true;
  bool domains = false;
  bool kernel = false;
};
[[nodiscard]] std::string pciMachineRecord(const pciDevice& device, pciNames names, MachineForm form);

// The device's EFI device path as text ("PciRoot(0x0)/Pci(0x2,0x0)"); absent where the registry
// does not lead from the device up to a PCI root bridge.
[[nodiscard]] std::optional<std::string> devicePathText(const pciDevice& device);

// One object per device with every field and derived value; absent values are null, and so are
// the derived values that would stand for them: a bdf of -1 (too few bus numbers), an entry ID of
// 0 (none given), class names with a part missing.
nlohmann::json pciDeviceJson(const pciDevice& device);

// The devices as `lspci -t` draws them: a root bus, the devices on it, each bridge followed by the
// bus behind it. With names, each device's names follow it, and `paths` (when given, one per
// device in the same order) its EFI device path where it has one.
[[nodiscard]] std::string pciTree(const PciDevices& devices, bool names,
                                  const std::vector<std::optional<std::string>>* paths = nullptr);

}  // namespace tarvex_cli
