// UTF-8 <-> UTF-16LE for property names, done by ICU.
#include "pci/utf16_text.h"

#include <unicode/unistr.h>

namespace tvx::efi {

std::vector<uint8_t> utf16leFromUtf8(std::string_view text) {
  const icu::UnicodeString units = icu::UnicodeString::fromUTF8(icu::StringPiece(text.data(), static_cast<int32_t>(text.size())));
  std::vector<uint8_t> bytes;
  bytes.reserve(static_cast<size_t>(units.length()) * 2);
  for (int32_t i = 0; i < units.length(); ++i) {
    const char16_t unit = units.charAt(i);
    bytes.push_back(static_cast<uint8_t>(unit & 0xFF));
    bytes.push_back(static_cast<uint8_t>(unit >> 8));
  }
  return bytes;
}

std::string utf8FromUtf16le(std::span<const uint8_t> bytes) {
  icu::UnicodeString units;
  for (size_t i = 0; i + 1 < bytes.size(); i += 2)
    units.append(static_cast<char16_t>(bytes[i] | (bytes[i + 1] << 8)));
  std::string text;
  units.toUTF8String(text);
  return text;
}

}  // namespace tvx::efi
