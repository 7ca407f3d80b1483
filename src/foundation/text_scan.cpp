// SPDX-License-Identifier: MIT
// The text-scanning helpers that are not inline.
#include "foundation/text_scan.h"

#include <limits>

namespace tvx {

std::vector<std::string_view> split(std::string_view text, std::string_view separators) {
  std::vector<std::string_view> pieces;
  for (size_t at = text.find_first_of(separators);; at = text.find_first_of(separators)) {
    pieces.push_back(text.substr(0, at));
    if (at == std::string_view::npos) return pieces;
    text.remove_prefix(at + 1);
  }
}

std::vector<std::string_view> tokens(std::string_view text, std::string_view separators) {
  std::vector<std::string_view> runs;
  for (size_t start = text.find_first_not_of(separators); start != std::string_view::npos;
       start = text.find_first_not_of(separators)) {
    text.remove_prefix(start);
    const size_t end = text.find_first_of(separators);
    runs.push_back(text.substr(0, end));
    if (end == std::string_view::npos) break;
    text.remove_prefix(end);
  }
  return runs;
}

size_t appendHexBytes(std::string_view text, std::vector<uint8_t>& bytes) {
  size_t i = 0;
  for (; i + 1 < text.size(); i += 2) {
    if (!isHexDigit(text[i])) return i;
    const auto byte = hexByte(text[i], text[i + 1]);
    if (!byte) return i + 1;
    bytes.push_back(*byte);
  }
  return i;
}

namespace {

constexpr char kLowerDigits[] = "0123456789abcdef";
constexpr char kUpperDigits[] = "0123456789ABCDEF";

}  // namespace

std::string hexFromBytes(std::span<const uint8_t> bytes) {
  std::string text;
  text.reserve(bytes.size() * 2);
  for (uint8_t b : bytes) {
    text.push_back(kLowerDigits[b >> 4]);
    text.push_back(kLowerDigits[b & 0xF]);
  }
  return text;
}

std::string hexFromNumber(uint64_t value, size_t minDigits, LetterCase letters) {
  const char* digits = letters == LetterCase::kUpper ? kUpperDigits : kLowerDigits;
  char reversed[16];
  size_t count = 0;
  do {
    reversed[count++] = digits[value & 0xF];
    value >>= 4;
  } while (value != 0);
  std::string text(minDigits > count ? minDigits - count : 0, '0');
  while (count > 0) text.push_back(reversed[--count]);
  return text;
}

LeadingNumber scanLeadingNumber(std::string_view text, int base) {
  size_t i = 0;
  while (i < text.size() && kWhiteSpace.find(text[i]) != std::string_view::npos) ++i;
  bool negative = false;
  if (i < text.size() && (text[i] == '+' || text[i] == '-')) negative = text[i++] == '-';
  const bool hexPrefix =
      i + 2 < text.size() && text[i] == '0' && (text[i + 1] == 'x' || text[i + 1] == 'X') && isHexDigit(text[i + 2]);
  if (base == 0) base = hexPrefix ? 16 : (i < text.size() && text[i] == '0') ? 8 : 10;
  if (base == 16 && hexPrefix) i += 2;

  // Accumulated as a magnitude up to 2^63, the largest a negative result needs.
  const auto radix = static_cast<unsigned>(base);
  constexpr uint64_t kLimit = static_cast<uint64_t>(std::numeric_limits<int64_t>::max()) + 1;
  uint64_t magnitude = 0;
  bool overflow = false;
  // Below `safe` one more digit can never pass the limit, so the exact test is rarely needed.
  const uint64_t safe = (kLimit - (radix - 1)) / radix;
  const size_t firstDigit = i;
  for (unsigned d; i < text.size() && (d = hexDigitValue(text[i])) < radix; ++i) {
    if (magnitude <= safe || magnitude <= (kLimit - d) / radix)
      magnitude = magnitude * radix + d;
    else
      overflow = true;
  }
  const size_t digits = i - firstDigit;
  if (negative) {
    if (overflow) return {std::numeric_limits<int64_t>::min(), true, digits};
    return {static_cast<int64_t>(0 - magnitude), false, digits};
  }
  if (overflow || magnitude >= kLimit) return {std::numeric_limits<int64_t>::max(), true, digits};
  return {static_cast<int64_t>(magnitude), false, digits};
}

std::optional<double> wholeDouble(std::string_view text) {
  double value = 0;
  const char* end = text.data() + text.size();
  const auto [stop, error] = std::from_chars(text.data(), end, value);
  if (error != std::errc() || stop != end) return std::nullopt;
  return value;
}

}  // namespace tvx
