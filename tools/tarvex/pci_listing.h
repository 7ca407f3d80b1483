// SPDX-License-Identifier: MIT
// The PCI listing as lspci users read it: the selectors of -s and -d, the one-line description
// with names, numbers or both (-n, -nn), the lines -v adds, and the tree of -t. The registry
// gives no PCI domain, so every device is in domain 0000.
#pragma once

#include <tarvex/pci.h>

#include <cstdint>
#include <memory>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

namespace tarvex_cli {

using PciDevices = std::vector<std::shared_ptr<pciDevice>>;

// What -s [[domain:]bus:]slot[.func] and -d [vendor]:[device][:class] ask for; an absent part
// matches anything, as does "*" in -s.
struct PciSelector {
  std::optional<uint32_t> domain, bus, slot, function;
  std::optional<uint32_t> vendor, device, classCode;  // classCode: base class and subclass, "0300"

  bool matches(const pciDevice& device) const;
};

// Adds the part of one option to the selector; a message saying what is wrong when the text is
// no selector of that option.
[[nodiscard]] std::optional<std::string> addSlotSelector(PciSelector& selector, std::string_view text);
[[nodiscard]] std::optional<std::string> addIDSelector(PciSelector& selector, std::string_view text);

// In the order lspci lists them: by bus, slot and function (the registry's order otherwise).
void sortBySlot(PciDevices& devices);

// lspci's three forms: names (lspci), numbers (-n), both (-nn, and tarvex pci without -n).
enum class PciNames : uint8_t { Names, Numbers, Both };

// The line lspci prints for the device: "00:02.0 VGA compatible controller [0300]: Intel
// Corporation Device [8086:0166] (rev 09)". Where the database has no name it prints lspci's
// words: "Device" (with the ID when only names are shown), the class's name where the subclass
// has none, "Class" when neither has one.
[[nodiscard]] std::string pciLine(const pciDevice& device, PciNames names);

// The vendor and device names of the line, as lspci -tv shows them: "Intel Corporation Device 0d57".
[[nodiscard]] std::string pciDeviceNames(const pciDevice& device, PciNames names);

// The lines -v adds below a device's line, each indented by a tab: the programming interface and
// subsystem, and the device's EFI device path where one can be built.
[[nodiscard]] std::string pciDetails(const pciDevice& device, const std::optional<std::string>& devicePath);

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
