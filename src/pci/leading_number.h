// The leading number of a text, read the way C's strtoll reads it: after optional white space
// and an optional sign; digits until the first character that is none; 0 when there is no digit.
// Values beyond the signed 64-bit range saturate. Registry names ("pci8086,166"), "pcidebug"
// texts ("0:2:0") and pci.ids lines all carry their numbers this way.
#pragma once

#include <tarvex/values.h>

#include <cstdint>
#include <string_view>
#include <vector>

namespace tvx::pci {

// Hexadecimal digits, after an optional "0x" or "0X".
[[nodiscard]] int64_t leadingHexNumber(std::string_view text);
// Decimal digits.
[[nodiscard]] int64_t leadingDecimalNumber(std::string_view text);

// The numbers of a "pcidebug" text such as "2:0:0" or "2:0:0(2:2)": every ":" and "(" separates
// two of them; a piece without a leading decimal number gives 0. A pciDevice's bus and the EFI
// device path's PCI nodes both read it so.
[[nodiscard]] std::vector<Number> busNumbers(std::string_view text);

}  // namespace tvx::pci
