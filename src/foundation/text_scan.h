// SPDX-License-Identifier: MIT
// Scanning the small texts that dumps, sysfs files, registry values and pci.ids lines are made of:
// blanks trimmed, a text cut into pieces, hexadecimal digits and bytes, the number a text begins
// with, the number a whole text spells, the text before a NUL. Each rule is written once here, so
// that every reader of outside text applies the same one; where readers need different rules,
// each has its own name or parameter, and says why.
#pragma once

#include <array>
#include <charconv>
#include <concepts>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace tvx {

// ---- Blanks ---------------------------------------------------------------------------------
// The sets the readers trim. Which one a reader takes follows its format: a line of a dump keeps
// its other control characters, a one-value sysfs file ends with a line feed, a hexadecimal text
// pasted from a file may carry any white space around it.

inline constexpr std::string_view kBlanks = " \t";
// A line's blanks and the carriage return a CRLF line ends with.
inline constexpr std::string_view kBlanksAndCarriageReturn = " \t\r";
// A one-value file's blanks and its line end.
inline constexpr std::string_view kBlanksAndLineEnds = " \t\r\n";
// C's isspace in the "C" locale, which strtoll skips.
inline constexpr std::string_view kWhiteSpace = " \t\n\v\f\r";

// The text without the characters of `blanks` at its start, at its end, or both. The view stays
// within the text, so its offset there can be told; a text of blanks only leaves an empty view.
[[nodiscard]] constexpr std::string_view trimStart(std::string_view text, std::string_view blanks) {
  const size_t first = text.find_first_not_of(blanks);
  return text.substr(first == std::string_view::npos ? text.size() : first);
}
[[nodiscard]] constexpr std::string_view trimEnd(std::string_view text, std::string_view blanks) {
  const size_t last = text.find_last_not_of(blanks);
  return text.substr(0, last == std::string_view::npos ? 0 : last + 1);
}
[[nodiscard]] constexpr std::string_view trim(std::string_view text, std::string_view blanks) {
  return trimEnd(trimStart(text, blanks), blanks);
}

// The text before its first NUL, all of it when it has none: a C string held in a buffer (a
// kernel value, a registry text, a device-tree property) ends there, whatever bytes follow.
[[nodiscard]] constexpr std::string_view beforeFirstNul(std::string_view text) {
  return text.substr(0, text.find('\0'));
}

// ---- Pieces ---------------------------------------------------------------------------------

// The text cut at every character of `separators`, every piece kept: "a::b" at ":" gives "a", "",
// "b"; an empty text gives one empty piece. For lists whose positions count (a dotted version, a
// month/day/year date, the numbers of a "pcidebug" text). A plain scan, since clang 14 cannot
// build std::views::split over libstdc++ 12's ranges.
[[nodiscard]] std::vector<std::string_view> split(std::string_view text, std::string_view separators);

// The runs of characters between separators, empty ones left out: " a \t b " at kBlanks gives
// "a", "b". For columns that any number of blanks divide, and zero-separated string lists.
[[nodiscard]] std::vector<std::string_view> tokens(std::string_view text, std::string_view separators);

// ---- Hexadecimal ----------------------------------------------------------------------------

// The value of each byte as a hexadecimal digit of either case, 255 for none. A table, as the
// pci.ids reader looks up every identifier character of a database of tens of thousands of lines.
inline constexpr std::array<uint8_t, 256> kHexDigitValues = [] {
  std::array<uint8_t, 256> table{};
  table.fill(255);
  for (int c = '0'; c <= '9'; ++c) table[static_cast<size_t>(c)] = static_cast<uint8_t>(c - '0');
  for (int c = 'a'; c <= 'f'; ++c) table[static_cast<size_t>(c)] = static_cast<uint8_t>(c - 'a' + 10);
  for (int c = 'A'; c <= 'F'; ++c) table[static_cast<size_t>(c)] = static_cast<uint8_t>(c - 'A' + 10);
  return table;
}();

// 0 to 15 for a hexadecimal digit, so also below 10 for a decimal and below 8 for an octal one;
// 255 for any other character.
[[nodiscard]] constexpr unsigned hexDigitValue(char c) { return kHexDigitValues[static_cast<unsigned char>(c)]; }
[[nodiscard]] constexpr bool isHexDigit(char c) { return hexDigitValue(c) < 16; }
[[nodiscard]] constexpr bool isDecimalDigit(char c) { return hexDigitValue(c) < 10; }

// The byte two hexadecimal digits spell ("4f" and "4F" are 0x4F); absent when either is no digit.
[[nodiscard]] constexpr std::optional<uint8_t> hexByte(char high, char low) {
  const unsigned h = hexDigitValue(high), l = hexDigitValue(low);
  if (h >= 16 || l >= 16) return std::nullopt;
  return static_cast<uint8_t>(h << 4 | l);
}

// Appends the bytes of the digit pairs the text begins with. Answers how far it read: the whole
// text's length, or the offset of the first character that is no digit, or of a last digit that
// has no partner; the bytes of the pairs before it are appended either way.
size_t appendHexBytes(std::string_view text, std::vector<uint8_t>& bytes);

// Two lower-case digits per byte, in order, nothing between them or in front.
[[nodiscard]] std::string hexFromBytes(std::span<const uint8_t> bytes);

// The letters of hexadecimal digits: identifiers in registry locations and on the platform's
// formatted lines are upper case, the other texts lower case.
enum class LetterCase : uint8_t { kLower, kUpper };

// The digits of a value, at least `minDigits` of them with zeros in front (printf's "%0*x" or
// "%0*X"), no prefix.
[[nodiscard]] std::string hexFromNumber(uint64_t value, size_t minDigits = 1, LetterCase letters = LetterCase::kLower);

// ---- The number a text begins with ----------------------------------------------------------
// Read the way C's strtoll(text, nullptr, base) reads it, which is how the platform reads the
// numbers in registry names ("pci8086,166"), "pcidebug" texts ("0:2:0"), model identifiers and
// pci.ids lines: white space (kWhiteSpace) skipped, an optional sign, then digits until the first
// character that is none; 0 when no digit follows. A value beyond the signed 64-bit range gives
// the nearest end of it. Base 16 allows a "0x" or "0X" in front of the digits, counted only when
// a digit follows it ("0xg" is 0); base 0 reads such a prefix as hexadecimal, a leading 0 as
// octal and anything else as decimal. Bases 2 to 16 and 0.

struct LeadingNumber {
  int64_t value = 0;
  bool clamped = false;  // the digits spelled a number beyond the range: value is its nearest end
  size_t digits = 0;     // how many digits were read, after the white space, sign and prefix
};

[[nodiscard]] LeadingNumber scanLeadingNumber(std::string_view text, int base);

[[nodiscard]] inline int64_t leadingNumber(std::string_view text, int base) {
  return scanLeadingNumber(text, base).value;
}

// leadingNumber(text, 16), with the common case of the pci.ids reader inline: a database
// identifier such as "8086" has its digits right away, no "0x", and too few of them to overflow.
[[nodiscard]] inline int64_t leadingHexNumber(std::string_view text) {
  constexpr size_t kSafeDigits = 15;
  if (text.size() >= 2 && isHexDigit(text[0]) && text[1] != 'x' && text[1] != 'X') {
    uint64_t value = 0;
    size_t i = 0;
    for (unsigned d; i < text.size() && i < kSafeDigits && (d = hexDigitValue(text[i])) < 16; ++i)
      value = value * 16 + d;
    if (i < kSafeDigits) return static_cast<int64_t>(value);
  }
  return leadingNumber(text, 16);
}

// ---- The number a whole text spells ---------------------------------------------------------
// Read the way std::from_chars reads it: digits of `base` only, a leading '-' for a signed type,
// no white space, no '+', no "0x". Absent for an empty text, for any other character anywhere
// and for a value the type cannot hold, so that a garbled field is left out instead of guessed.

template <std::integral T>
[[nodiscard]] std::optional<T> wholeNumber(std::string_view text, int base = 10) {
  T value{};
  const char* end = text.data() + text.size();
  const auto [stop, error] = std::from_chars(text.data(), end, value, base);
  if (error != std::errc() || stop != end) return std::nullopt;
  return value;
}

// Hexadecimal digits after an optional "0x" or "0X", as sysfs writes identifiers ("0x8086").
template <std::unsigned_integral T>
[[nodiscard]] std::optional<T> wholeHexNumber(std::string_view text) {
  if (text.starts_with("0x") || text.starts_with("0X")) text.remove_prefix(2);
  return wholeNumber<T>(text, 16);
}

// A floating-point number in std::from_chars' general form ("2445.410", "1.5e3", "nan").
[[nodiscard]] std::optional<double> wholeDouble(std::string_view text);

}  // namespace tvx
