// SPDX-License-Identifier: MIT
// The display names of the library's enumerations and the device-colour table. Like the error
// texts they are built before any constructor of a host program runs and never change or go away;
// a lookup never adds an entry. The
// conversions between values and texts are class-level operations of TVX_Common (common.h).
#pragma once

#include <tarvex/export.h>
#include <tarvex/types.h>

#include <map>
#include <optional>
#include <string>

TARVEX_API extern const std::map<TarvexDeviceFamily, const char*>& TarvexDeviceFamilyStrings;
TARVEX_API extern const std::map<TarvexPlatform, const char*>& TarvexPlatformStrings;
TARVEX_API extern const std::map<TarvexEndianness, const char*>& TarvexEndiannessStrings;
TARVEX_API extern const std::map<TarvexCPUVendor, const char*>& TarvexCPUVendorStrings;
TARVEX_API extern const std::map<TarvexCPUArches, const char*>& TarvexCPUArchesStrings;

// The key order of the colour table: an absent string before every string, strings by their
// case-sensitive comparison (byte order, which for the table's ASCII keys is the platform's).
struct CompareNSString {
  bool operator()(const std::optional<std::string>& a, const std::optional<std::string>& b) const {
    if (!a || !b) return !a && b;
    return *a < *b;
  }
};

// Lower-case hexadecimal colour texts to colours; nothing maps to TarvexDeviceColorNone.
TARVEX_API extern const std::map<std::optional<std::string>, TarvexDeviceColor, CompareNSString>&
    TarvexDeviceColorHexesReverse;

// The colour of a text, matched exactly (case included); TarvexDeviceColorNone for any other
// text, an absent one included.
[[nodiscard]] TARVEX_API TarvexDeviceColor colorFromString(const std::optional<std::string>& hex);
// Whether the text is not a key of the colour table.
[[nodiscard]] TARVEX_API bool colorDoesNotExists(const std::optional<std::string>& hex);
