// SPDX-License-Identifier: MIT
// UTF-8 byte strings: the strict checks and conversions between UTF-8, Unicode code points and
// UTF-16 that every reader of outside text applies, and the one lossy decoding for texts that
// must be kept even when some of their bytes are no UTF-8. Everything here is built on ICU's
// header-only macros, so the kernel-value readers, which turn every byte string they read into a
// string, never load the ICU libraries (the case and date operations do, see icu_library.h).
#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace tvx {

// ---- Strict ---------------------------------------------------------------------------------

// True when the bytes are well-formed UTF-8: no overlong forms, no surrogates, nothing above
// U+10FFFF, no truncated sequence. A NUL byte is an ordinary character here.
[[nodiscard]] bool isValidUtf8(std::string_view bytes);

// True when every byte is below 0x80.
[[nodiscard]] bool isAscii(std::string_view bytes);

// The code points of well-formed UTF-8; absent for anything else.
[[nodiscard]] std::optional<std::u32string> decodeUtf8(std::string_view bytes);

// The UTF-8 form of a sequence of code points; absent when a unit is a surrogate or lies above
// U+10FFFF, since no string can hold it.
[[nodiscard]] std::optional<std::string> encodeUtf8(std::u32string_view codePoints);

// Appends the UTF-8 form of one Unicode scalar value (not a surrogate, at most U+10FFFF).
void appendUtf8(std::string& out, char32_t c);

// The UTF-16 form of well-formed UTF-8 (ICU's string functions work on it); absent for anything else.
[[nodiscard]] std::optional<std::u16string> toUtf16(std::string_view bytes);

// The UTF-8 form of UTF-16; absent when it holds a lone surrogate.
[[nodiscard]] std::optional<std::string> fromUtf16(std::u16string_view units);

// ---- Lossy ----------------------------------------------------------------------------------

// The bytes as UTF-8 text, each ill-formed piece replaced by U+FFFD (one per maximal ill-formed
// subsequence, as Unicode recommends): nothing is dropped silently. For names in a database file,
// where a stray Latin-1 byte must not cost the whole name.
[[nodiscard]] std::string decodeUtf8Lossy(std::string_view bytes);

}  // namespace tvx
