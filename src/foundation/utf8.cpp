// SPDX-License-Identifier: MIT
// UTF-8 checks, conversions and lossy decoding on ICU's header-only macros (no ICU library is
// linked or opened for them).
#include "foundation/utf8.h"

#include <unicode/utf16.h>
#include <unicode/utf8.h>

#include <algorithm>
#include <cstdint>

namespace tvx {

namespace {

// Walks the code points of the bytes; stops and answers false at the first ill-formed sequence.
template <class Visit>
bool forEachCodePoint(std::string_view bytes, Visit visit) {
  const auto* s = reinterpret_cast<const uint8_t*>(bytes.data());
  const auto length = static_cast<int32_t>(bytes.size());
  int32_t i = 0;
  while (i < length) {
    UChar32 c = 0;
    U8_NEXT(s, i, length, c);
    if (c < 0) return false;
    visit(static_cast<char32_t>(c));
  }
  return true;
}

bool isScalarValue(char32_t c) { return c <= 0x10FFFF && (c < 0xD800 || c > 0xDFFF); }

}  // namespace

bool isValidUtf8(std::string_view bytes) {
  // U8_NEXT counts in int32_t; a longer text is refused rather than misread.
  if (bytes.size() > INT32_MAX) return false;
  return forEachCodePoint(bytes, [](char32_t) {});
}

bool isAscii(std::string_view bytes) {
  return std::all_of(bytes.begin(), bytes.end(), [](char c) { return static_cast<unsigned char>(c) < 0x80; });
}

std::optional<std::u32string> decodeUtf8(std::string_view bytes) {
  if (bytes.size() > INT32_MAX) return std::nullopt;
  std::u32string out;
  out.reserve(bytes.size());
  if (!forEachCodePoint(bytes, [&out](char32_t c) { out.push_back(c); })) return std::nullopt;
  return out;
}

std::optional<std::string> encodeUtf8(std::u32string_view codePoints) {
  std::string out;
  out.reserve(codePoints.size());
  for (char32_t c : codePoints) {
    if (!isScalarValue(c)) return std::nullopt;
    appendUtf8(out, c);
  }
  return out;
}

void appendUtf8(std::string& out, char32_t c) {
  uint8_t buffer[U8_MAX_LENGTH];
  int32_t n = 0;
  U8_APPEND_UNSAFE(buffer, n, c);
  out.append(reinterpret_cast<const char*>(buffer), static_cast<size_t>(n));
}

std::optional<std::u16string> toUtf16(std::string_view bytes) {
  auto codePoints = decodeUtf8(bytes);
  if (!codePoints) return std::nullopt;
  std::u16string out;
  out.reserve(codePoints->size());
  for (char32_t c : *codePoints) {
    if (U16_LENGTH(c) == 1) {
      out.push_back(static_cast<char16_t>(c));
    } else {
      out.push_back(static_cast<char16_t>(U16_LEAD(c)));
      out.push_back(static_cast<char16_t>(U16_TRAIL(c)));
    }
  }
  return out;
}

std::optional<std::string> fromUtf16(std::u16string_view units) {
  if (units.size() > INT32_MAX) return std::nullopt;
  std::u32string codePoints;
  codePoints.reserve(units.size());
  const auto length = static_cast<int32_t>(units.size());
  int32_t i = 0;
  while (i < length) {
    UChar32 c = 0;
    U16_NEXT(units.data(), i, length, c);
    codePoints.push_back(static_cast<char32_t>(c));
  }
  // A lone surrogate comes out as itself, which encode refuses.
  return encodeUtf8(codePoints);
}

std::string decodeUtf8Lossy(std::string_view bytes) {
  if (isAscii(bytes)) return std::string(bytes);
  const auto* s = reinterpret_cast<const uint8_t*>(bytes.data());
  const auto length = static_cast<int64_t>(bytes.size());
  std::string text;
  text.reserve(bytes.size() + 8);
  for (int64_t i = 0; i < length;) {
    UChar32 c;
    U8_NEXT_OR_FFFD(s, i, length, c);
    appendUtf8(text, static_cast<char32_t>(c));
  }
  return text;
}

}  // namespace tvx
