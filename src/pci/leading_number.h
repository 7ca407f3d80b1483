// The leading number of a text, read the way C's strtoll reads it: after optional white space
// and an optional sign; digits until the first character that is none; 0 when there is no digit.
// Values beyond the signed 64-bit range saturate. Registry names ("pci8086,166"), "pcidebug"
// texts ("0:2:0") and pci.ids lines all carry their numbers this way.
#pragma once

#include <tarvex/values.h>

#include <array>
#include <cstdint>
#include <string_view>
#include <vector>

namespace tvx::pci {

namespace detail {

// Any text, with white space, a sign or "0x" before the digits and any number of them.
[[nodiscard]] int64_t leadingHexNumberInAnyForm(std::string_view text);

// The value of each byte as a digit, 255 for none: a table, as this runs for every line of a
// database of tens of thousands of lines.
inline constexpr std::array<uint8_t, 256> kDigitValues = [] {
  std::array<uint8_t, 256> table{};
  table.fill(255);
  for (int c = '0'; c <= '9'; ++c) table[static_cast<size_t>(c)] = static_cast<uint8_t>(c - '0');
  for (int c = 'a'; c <= 'f'; ++c) table[static_cast<size_t>(c)] = static_cast<uint8_t>(c - 'a' + 10);
  for (int c = 'A'; c <= 'F'; ++c) table[static_cast<size_t>(c)] = static_cast<uint8_t>(c - 'A' + 10);
  return table;
}();

inline unsigned hexDigitValue(char c) { return kDigitValues[static_cast<unsigned char>(c)]; }

}  // namespace detail

// Hexadecimal digits, after an optional "0x" or "0X".
[[nodiscard]] inline int64_t leadingHexNumber(std::string_view text) {
  // The common case inline (database identifiers such as "8086"): digits right away, no "0x",
  // and too few of them to overflow.
  constexpr size_t kSafeDigits = 15;
  if (text.size() >= 2 && detail::hexDigitValue(text[0]) < 16 && text[1] != 'x' && text[1] != 'X') {
    uint64_t value = 0;
    size_t i = 0;
    for (unsigned d; i < text.size() && i < kSafeDigits && (d = detail::hexDigitValue(text[i])) < 16; ++i)
      value = value * 16 + d;
    if (i < kSafeDigits) return static_cast<int64_t>(value);
  }
  return detail::leadingHexNumberInAnyForm(text);
}
// The numbers of a "pcidebug" text such as "2:0:0" or "2:0:0(2:2)": every ":" and "(" separates
// two of them; a piece without a leading decimal number (integerValueOfText) gives 0. A pciDevice's bus and the EFI
// device path's PCI nodes both read it so.
[[nodiscard]] std::vector<Number> busNumbers(std::string_view text);

}  // namespace tvx::pci
