// Decoded device-properties strings as the tool shows them: each device's path, then its
// properties with their widths and values.
#pragma once

#include <tarvex/efi_layout.h>

#include <nlohmann/json.hpp>

#include <iosfwd>
#include <vector>

namespace tarvex_cli {

// [{"path": "PciRoot(0x0)/Pci(0x2,0x0)", "properties": [{"name", "width", "value", "bytes"}]}]
// where "value" is the little-endian integer of a 1-, 2-, 4- or 8-byte value and null otherwise.
nlohmann::json efiDevicesJson(const std::vector<tvx::efi::Device>& devices);
void printEfiDevices(std::ostream& out, const std::vector<tvx::efi::Device>& devices);

}  // namespace tarvex_cli
