// SPDX-License-Identifier: MIT
// Device properties as boot loaders keep them in their configuration plist, both ways:
//   <key>DeviceProperties</key><dict><key>Add</key><dict>
//     <key>PciRoot(0x0)/Pci(0x2,0x0)</key><dict><key>AAPL,ig-platform-id</key><data>CgBmAQ==</data></dict>
//   </dict></dict>
// and the bare dictionary of device paths that the community's usual converter writes, whose
// printable values are <string>s. Every value is bytes in the device-properties string: <data> as
// it is, <string> its UTF-8 bytes without a terminating zero (as the converter writes the texts it
// finds), <integer> its little-endian bytes, 4 of them when it fits in 32 bits and 8 otherwise.
#pragma once

#include <tarvex/efi_layout.h>

#include <string>
#include <string_view>
#include <variant>
#include <vector>

namespace tarvex_cli {

// The XML plist of the boot loader's form for these devices, in their order, each property's
// value as <data>.
[[nodiscard]] std::string devicePropertiesPlist(const std::vector<tvx::efi::Device>& devices);

// The devices of a plist (XML or binary) in either form, in the plist's order; or a message that
// names the device path or property that cannot be used and why.
[[nodiscard]] std::variant<std::vector<tvx::efi::Device>, std::string> devicesFromPlist(std::string_view text);

}  // namespace tarvex_cli
