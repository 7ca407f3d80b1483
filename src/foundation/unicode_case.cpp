// SPDX-License-Identifier: MIT
// Case folding and lower-casing: an ASCII shortcut, ICU's UTF-16 functions for everything else.
#include "foundation/unicode_case.h"

#include <unicode/uchar.h>
#include <unicode/ustring.h>

#include <algorithm>
#include <climits>

#include "foundation/icu_library.h"
#include "foundation/utf8.h"

namespace tvx {

namespace {

char asciiLower(char c) { return (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c; }

std::string asciiLowered(std::string_view text) {
  std::string out(text);
  std::transform(out.begin(), out.end(), out.begin(), asciiLower);
  return out;
}

// Runs an ICU function that writes into a buffer and reports the length it needs, growing the
// buffer once when the first guess was too small.
template <class Fill>
std::optional<std::u16string> filled(int32_t guess, Fill fill) {
  std::u16string out(static_cast<size_t>(std::max(guess, 1)), u'\0');
  for (int attempt = 0; attempt < 2; ++attempt) {
    UErrorCode status = U_ZERO_ERROR;
    int32_t needed = fill(out.data(), static_cast<int32_t>(out.size()), status);
    if (status == U_BUFFER_OVERFLOW_ERROR) {
      out.assign(static_cast<size_t>(needed), u'\0');
      continue;
    }
    if (U_FAILURE(status)) return std::nullopt;
    out.resize(static_cast<size_t>(needed));
    return out;
  }
  return std::nullopt;
}

std::optional<std::u16string> folded(const tvx::IcuLibrary& lib, std::string_view text) {
  auto utf16 = tvx::toUtf16(text);
  if (!utf16 || utf16->size() > INT32_MAX / 2) return std::nullopt;
  const auto length = static_cast<int32_t>(utf16->size());
  // Full folding may lengthen a text (ß becomes ss); the guess leaves room for that.
  return filled(length + length / 2 + 4, [&](char16_t* dest, int32_t capacity, UErrorCode& status) {
    return lib.strFoldCase(dest, capacity, utf16->data(), length, U_FOLD_CASE_DEFAULT, &status);
  });
}

}  // namespace

std::optional<bool> foldedContains(std::string_view text, std::string_view needle) {
  if (needle.empty()) return tvx::isValidUtf8(text) ? std::optional(false) : std::nullopt;
  // Between two ASCII texts full case folding is exactly A-Z to a-z. A text with anything else
  // may fold into ASCII (the Kelvin sign into k), so it takes ICU's path.
  if (tvx::isAscii(text) && tvx::isAscii(needle))
    return asciiLowered(text).find(asciiLowered(needle)) != std::string::npos;
  const tvx::IcuLibrary* lib = tvx::icuLibrary();
  if (!lib) return std::nullopt;
  auto foldedText = folded(*lib, text);
  auto foldedNeedle = folded(*lib, needle);
  if (!foldedText || !foldedNeedle) return std::nullopt;
  return foldedText->find(*foldedNeedle) != std::u16string::npos;
}

std::optional<std::string> lowercased(std::string_view text) {
  if (tvx::isAscii(text)) return asciiLowered(text);
  const tvx::IcuLibrary* lib = tvx::icuLibrary();
  if (!lib) return std::nullopt;
  auto utf16 = tvx::toUtf16(text);
  if (!utf16 || utf16->size() > INT32_MAX / 4) return std::nullopt;
  const auto length = static_cast<int32_t>(utf16->size());
  auto lower = filled(length + 4, [&](char16_t* dest, int32_t capacity, UErrorCode& status) {
    return lib->strToLower(dest, capacity, utf16->data(), length, "", &status);
  });
  if (!lower) return std::nullopt;
  return tvx::fromUtf16(*lower);
}

}  // namespace tvx
