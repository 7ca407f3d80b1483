// SPDX-License-Identifier: MIT
// TVXHelper: utilities around registry data for host applications: turning a raw text into a
// property value of a requested kind, the entries one dictionary adds to another, and parsing a
// date text by a fixed pattern. Nothing inside the library calls them.
#pragma once

#include <tarvex/export.h>
#include <tarvex/values.h>

#include <cstdint>
#include <optional>
#include <string_view>
#include <vector>

class TARVEX_API TVXHelper : public tvx::Object {
 public:
  TVXHelper() = delete;

  // The raw text read as the requested kind, one of the tvx::k...TypeID constants. The text is the
  // buffer's bytes up to its first NUL (or all of them when it holds none).
  //   boolean: exactly "true" or "false", else absent;
  //   number:  a signed 32-bit number holding the low 32 bits of the text read as strtol does with
  //            base 0 (0x.. hexadecimal, 0.. octal, else decimal; 0 without a number; clamped to
  //            the 64-bit range);
  //   string:  the text as UTF-8, absent when it is not;
  //   data:    the text percent-decoded ("%41" is the byte 0x41) in place, in one pass; the result
  //            takes over the buffer's storage, which the caller then no longer holds. A "%" not
  //            followed by two hexadecimal digits gives absent and leaves the buffer, rewritten
  //            up to that point, with the caller;
  //   any other kind gives absent, the buffer untouched.
  // Only the data kind ever moves out of `raw`.
  [[nodiscard]] static std::optional<tvx::Value> rawValue(std::vector<uint8_t>&& raw, tvx::TypeID kind);

  // The entries of `second` whose keys `first` does not have, with the second's values. Keys in
  // both are left out even when their values differ. An absent dictionary has no keys.
  [[nodiscard]] static tvx::Dictionary deltaFromDictionary(const tvx::Dictionary* first, const tvx::Dictionary* second);

  // The instant a date text names by a date pattern of Unicode Technical Standard #35
  // ("yyyy-MM-dd"), with English (United States) month and weekday names, in UTC. Absent when the
  // text does not fit the pattern as a whole or names no real date.
  [[nodiscard]] static std::optional<tvx::Date> parseDate(std::string_view text, std::string_view format);
};
