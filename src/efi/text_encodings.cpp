// SPDX-License-Identifier: MIT
// Hexadecimal text and UTF-16LE names. The UTF conversions run on ICU's header-only UTF macros
// (the ICU libraries are only opened at run time for case and date work, see
// foundation/icu_library.h), and replace each ill-formed sequence as Unicode's "U+FFFD
// Substitution of Maximal Subparts" recommends (Unicode 15.0, 3.9 Unicode Encoding Forms).
#include "efi/text_encodings.h"

#include <unicode/utf16.h>
#include <unicode/utf8.h>

#include <algorithm>
#include <climits>
#include <utility>

#include "foundation/text_scan.h"
#include "foundation/utf8.h"

namespace tvx::efi {

// --- Hexadecimal text ----------------------------------------------------------------------------

namespace {

Refusal textError(size_t offset, std::string reason) { return Refusal::atOffset(offset, std::move(reason)); }

// A character as it can be shown in a message: printable ASCII as itself, anything else by code.
std::string shown(char c) {
  const auto code = static_cast<uint8_t>(c);
  if (code >= 0x20 && code < 0x7F) return std::string("'") + c + "'";
  return "byte 0x" + tvx::hexFromBytes({&code, 1});
}

// The bytes as `nvram -p` prints a variable's value: each byte that is no printable character as
// % and two hexadecimal digits, the others as themselves (%02%01%0c%00%d0A%03%0a...). The
// value's own blanks are bytes too; only those around it are not.
Result<std::vector<uint8_t>> bytesFromPercentEscapes(std::string_view text, size_t at, size_t end) {
  std::vector<uint8_t> bytes;
  bytes.reserve(end - at);
  while (at < end) {
    if (text[at] != '%') {
      bytes.push_back(static_cast<uint8_t>(text[at++]));
      continue;
    }
    if (end - at < 3 || tvx::appendHexBytes(text.substr(at + 1, 2), bytes) != 2)
      return textError(at, "'%' takes two hexadecimal digits, as nvram writes a byte");
    at += 3;
  }
  return bytes;
}

}  // namespace

std::string hexFromBytes(std::span<const uint8_t> bytes) { return tvx::hexFromBytes(bytes); }

Result<std::vector<uint8_t>> bytesFromHex(std::string_view text) {
  const auto isBlank = [](char c) { return tvx::kWhiteSpace.find(c) != std::string_view::npos; };
  const std::string_view trimmed = tvx::trim(text, tvx::kWhiteSpace);
  // No hexadecimal text holds a %: such text is NVRAM's escaped bytes.
  if (trimmed.find('%') != std::string_view::npos) {
    const auto start = static_cast<size_t>(trimmed.data() - text.data());
    return bytesFromPercentEscapes(text, start, start + trimmed.size());
  }
  size_t at = static_cast<size_t>(trimmed.data() - text.data());
  size_t end = at + trimmed.size();
  // ioreg prints data bytes as <3b000000...>.
  if (trimmed.size() >= 2 && trimmed.front() == '<' && trimmed.back() == '>') {
    ++at;
    --end;
  }
  std::vector<uint8_t> bytes;
  bytes.reserve(trimmed.size() / 2);
  while (at < end) {
    if (isBlank(text[at])) {
      ++at;
      continue;
    }
    // One run of digits up to the next blank, with the "0x" a C array or a debugger writes.
    if (end - at > 2 && text[at] == '0' && (text[at + 1] == 'x' || text[at + 1] == 'X') &&
        tvx::isHexDigit(text[at + 2]))
      at += 2;
    size_t runEnd = at;
    while (runEnd < end && !isBlank(text[runEnd])) ++runEnd;
    const size_t read = tvx::appendHexBytes(text.substr(at, runEnd - at), bytes);
    const size_t stop = at + read;
    if (stop < runEnd) {
      // appendHexBytes stops at a digit only when it is the last of the run, without its partner.
      if (tvx::isHexDigit(text[stop])) return textError(stop, "the last digit has no partner: a byte takes two digits");
      return textError(stop, shown(text[stop]) + " is no hexadecimal digit");
    }
    at = runEnd;
  }
  return bytes;
}

std::optional<std::vector<uint8_t>> bytesOfHexText(std::string_view text, std::string* error) {
  auto bytes = bytesFromHex(text);
  if (bytes.ok()) return std::move(*bytes);
  if (error)
    *error = "character " + std::to_string(bytes.refusal().offset.value_or(0)) + ": " + bytes.refusal().message;
  return std::nullopt;
}

// --- UTF-16LE names ------------------------------------------------------------------------------

namespace {

constexpr UChar32 kReplacement = 0xFFFD;

void appendUnit(std::vector<uint8_t>& bytes, uint16_t unit) {
  bytes.push_back(static_cast<uint8_t>(unit & 0xFF));
  bytes.push_back(static_cast<uint8_t>(unit >> 8));
}

}  // namespace

std::vector<uint8_t> utf16leFromUtf8(std::string_view text) {
  std::vector<uint8_t> bytes;
  bytes.reserve(text.size() * 2);
  const auto* s = reinterpret_cast<const uint8_t*>(text.data());
  const auto length = static_cast<int32_t>(std::min<size_t>(text.size(), INT32_MAX));
  int32_t i = 0;
  while (i < length) {
    UChar32 c = 0;
    // An ill-formed sequence (its maximal part) yields a negative value: one U+FFFD for it.
    U8_NEXT(s, i, length, c);
    if (c < 0) c = kReplacement;
    if (U16_LENGTH(c) == 1) {
      appendUnit(bytes, static_cast<uint16_t>(c));
    } else {
      appendUnit(bytes, static_cast<uint16_t>(U16_LEAD(c)));
      appendUnit(bytes, static_cast<uint16_t>(U16_TRAIL(c)));
    }
  }
  return bytes;
}

std::string utf8FromUtf16le(std::span<const uint8_t> bytes) {
  std::u16string units;
  for (size_t i = 0; i + 1 < bytes.size(); i += 2)
    units.push_back(static_cast<char16_t>(bytes[i] | (bytes[i + 1] << 8)));
  std::string text;
  text.reserve(units.size());
  const auto length = static_cast<int32_t>(std::min<size_t>(units.size(), INT32_MAX));
  int32_t i = 0;
  while (i < length) {
    UChar32 c = 0;
    U16_NEXT(units.data(), i, length, c);
    // A lone surrogate has no UTF-8 form.
    if (U_IS_SURROGATE(c)) c = kReplacement;
    tvx::appendUtf8(text, static_cast<char32_t>(c));
  }
  return text;
}

}  // namespace tvx::efi
