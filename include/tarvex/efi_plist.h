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
#include <tarvex/export.h>

#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace tvx::efi {

// The XML plist of the boot loader's form for these devices, in their order, each property's
// value as <data>.
[[nodiscard]] TARVEX_API std::string devicePropertiesPlist(const std::vector<Device>& devices);

// The devices of a plist (XML or binary) in either form, in the plist's order. Absent, with why in
// `error` when given, for bytes that are no plist dictionary ("no plist dictionary"), a plist the
// library refuses to hand to its plist reader (nested more than 1024 deep, say, with the byte
// offset), or a device path or property that cannot be used (naming it, and why).
[[nodiscard]] TARVEX_API std::optional<std::vector<Device>> devicesFromPlist(std::string_view bytes,
                                                                             std::string* error = nullptr);

}  // namespace tvx::efi
