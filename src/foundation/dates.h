// SPDX-License-Identifier: MIT
// Dates: days in the user's calendar and time zone (the start of a calendar day, the whole days
// between two instants; the current instant is the OS layer's clock, os/fault_injection.h), and reading a date text by
// a date pattern. The ISO 8601 text of an instant in local time is public (<tarvex/values.h>) and made here as well.
//
// The calendar follows the C library's local time zone, which follows the TZ variable (and
// /etc/localtime when TZ is unset), so that a registry's packed dates come out as the user's days.
// Pattern parsing uses ICU's date formatter, loaded on first use (see icu_library.h): only the
// helper's date parser needs it, and no other date operation should pay for loading ICU.
#pragma once

#include <tarvex/values.h>

#include <cstdint>
#include <optional>
#include <string_view>

namespace tvx {

// The first instant of the given day (month 1-12, day 1-31) in the local time zone. Absent when
// the numbers name no day of the Gregorian calendar (month 13, 31 February, a day 0), or when the
// year lies beyond what the calendar can place (outside -32767 to 32767).
[[nodiscard]] std::optional<Date> startOfLocalDay(int64_t year, int64_t month, int64_t day);

// Whole days from `from` to `to` in the local calendar: the most days that can be added to
// `from` without passing `to` (negative when `to` is earlier). Absent when either instant cannot
// be placed in the calendar.
[[nodiscard]] std::optional<int64_t> wholeDaysBetween(Date from, Date to);

}  // namespace tvx

namespace tvx {

// The instant the text names, read by a pattern of Unicode Technical Standard #35 ("yyyy-MM-dd")
// with the locale's month and weekday names and in the time zone. Strict: the whole text must fit
// the pattern and name a real date (no 30 February, no trailing text). Absent otherwise, for
// texts that are not UTF-8, and when ICU cannot be loaded.
[[nodiscard]] std::optional<Date> parseWithPattern(std::string_view text, std::string_view pattern, const char* locale,
                                                   std::u16string_view timeZone);

}  // namespace tvx
