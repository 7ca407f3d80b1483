// SPDX-License-Identifier: MIT
// What `tarvex efi build FILE` reads: a JSON list of devices, each named by its vendor and device
// ID or by its PCI address, with the properties to inject as name, value and width:
//   [{"vendor": "0x8086", "device": "0x0166",
//     "properties": [{"name": "AAPL,ig-platform-id", "value": "0x0166000a", "width": 4}]},
//    {"address": "00:1f.3", "properties": []}]
// Identifiers and values are JSON integers or texts of decimal or 0x-prefixed hexadecimal digits;
// a width is 1, 2, 4 or 8 bytes, and the value must fit in it.
#pragma once

#include <tarvex/values.h>

#include <cstdint>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

namespace tarvex_cli {

struct PciIDs {
  uint16_t vendor = 0;
  uint16_t device = 0;
};

// bus:device.function, as lspci prints it.
struct PciAddress {
  uint8_t bus = 0;
  uint8_t device = 0;
  uint8_t function = 0;
};

struct EfiRequest {
  std::variant<PciIDs, PciAddress> device;
  tvx::Dictionary properties;  // numbers of the kind that gives their width
};

// The requests, or a message that says which device and property is wrong and why.
[[nodiscard]] std::variant<std::vector<EfiRequest>, std::string> parseEfiRequests(std::string_view text);

}  // namespace tarvex_cli
