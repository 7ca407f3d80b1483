// SPDX-License-Identifier: MIT
// Text utilities the library adds to its strings: conversion from and to byte strings (UTF-8)
// and wide strings (one 32-bit wchar_t unit per code point), prefix and suffix removal,
// replacement, and case-insensitive containment.
//
// A string is UTF-8 held in std::string. Receivers and arguments are never modified. Text that is
// not well-formed UTF-8, and a wide unit that is no Unicode scalar value, give an absent result
// (or an empty one where the result is a plain byte or wide string), never a lossy one.
#pragma once

#include <tarvex/export.h>

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

// The string-encoding identifier of the wide strings: UTF-32 in little-endian order, in the
// string class's numbering. Set when the library is loaded; never changed.
TARVEX_API extern const uint64_t kEncoding_wchar_t;

namespace tvx {

// The text of a byte string up to its first NUL byte; absent when those bytes are not UTF-8.
[[nodiscard]] TARVEX_API std::optional<std::string> stringWithSTDString(const std::string& bytes);
// The text of every unit of a wide string, NUL units included; absent when a unit is a
// surrogate or lies above U+10FFFF.
[[nodiscard]] TARVEX_API std::optional<std::string> stringWithSTDwString(const std::wstring& wide);

// The receiver as a byte string, up to its first NUL character; empty for a receiver that is
// not UTF-8.
[[nodiscard]] TARVEX_API std::string getString(std::string_view receiver);
// The receiver as a wide string, one unit per code point (never a surrogate pair); empty for a
// receiver that is not UTF-8.
[[nodiscard]] TARVEX_API std::wstring getwString(std::string_view receiver);

// The receiver without one leading copy of the prefix (compared exactly, case included), or the
// receiver itself when it does not begin with it.
[[nodiscard]] TARVEX_API std::optional<std::string> removePrefix(std::string_view receiver, std::string_view prefix);
// The receiver without one trailing copy of the suffix, or the receiver itself.
[[nodiscard]] TARVEX_API std::optional<std::string> removeSuffix(std::string_view receiver, std::string_view suffix);

// A copy of the receiver with every occurrence of `find` replaced by `replacement`: matched
// exactly, from the start, without overlapping, the inserted text not searched again. An empty
// `find` replaces nothing.
[[nodiscard]] TARVEX_API std::optional<std::string> replaceString(std::string_view receiver, std::string_view find,
                                                                  std::string_view replacement);

// Whether the needle occurs in the receiver ignoring case (full Unicode case folding). An empty
// needle, or a text that is not UTF-8, answers false.
[[nodiscard]] TARVEX_API bool containsString(std::string_view receiver, std::string_view needle);

}  // namespace tvx
