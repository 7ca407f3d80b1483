// SPDX-License-Identifier: MIT
// Local calendar arithmetic on the C library's local time (mktime, localtime_r) and the
// proleptic Gregorian calendar of <chrono>; strict pattern parsing on ICU's C date-format functions.
#include "foundation/dates.h"

#include <chrono>
#include <climits>
#include <cmath>
#include <cstdio>
#include <ctime>
#include <memory>
#include <mutex>

#include "foundation/icu_library.h"
#include "foundation/utf8.h"

namespace tvx {

namespace {

using std::chrono::sys_days;
using std::chrono::year_month_day;

// The C library keeps the time zone it read from TZ in process-wide state that mktime refreshes
// on every call. Its own lock around that state is invisible to ThreadSanitizer, and the library
// may be asked for dates on many threads at once, so every call into it takes this lock.
std::mutex timeZoneMutex;

// The local calendar fields of an instant.
std::optional<std::tm> localFields(Date date) {
  const double seconds = std::floor(date.secondsSince1970);
  if (!std::isfinite(seconds) || std::fabs(seconds) > 1e15) return std::nullopt;
  const auto t = static_cast<std::time_t>(seconds);
  std::tm fields{};
  std::lock_guard lock(timeZoneMutex);
  if (!localtime_r(&t, &fields)) return std::nullopt;
  return fields;
}

int64_t civilDayNumber(const std::tm& fields) {
  const year_month_day ymd{std::chrono::year{fields.tm_year + 1900},
                           std::chrono::month{static_cast<unsigned>(fields.tm_mon + 1)},
                           std::chrono::day{static_cast<unsigned>(fields.tm_mday)}};
  return sys_days{ymd}.time_since_epoch().count();
}

int64_t secondOfDay(const std::tm& fields) {
  return int64_t{fields.tm_hour} * 3600 + int64_t{fields.tm_min} * 60 + fields.tm_sec;
}

}  // namespace

std::optional<Date> startOfLocalDay(int64_t year, int64_t month, int64_t day) {
  constexpr int64_t kMaxYear = 32767;
  if (year < -kMaxYear || year > kMaxYear || month < 1 || month > 12 || day < 1 || day > 31) return std::nullopt;
  const year_month_day ymd{std::chrono::year{static_cast<int>(year)}, std::chrono::month{static_cast<unsigned>(month)},
                           std::chrono::day{static_cast<unsigned>(day)}};
  if (!ymd.ok()) return std::nullopt;
  std::tm fields{};
  fields.tm_year = static_cast<int>(year - 1900);
  fields.tm_mon = static_cast<int>(month - 1);
  fields.tm_mday = static_cast<int>(day);
  fields.tm_isdst = -1;  // whatever daylight saving time says for that day
  // Where midnight does not exist (a time-zone change at 00:00), mktime answers an instant close
  // to it on the same day.
  const std::time_t t = [&] {
    std::lock_guard lock(timeZoneMutex);
    return std::mktime(&fields);
  }();
  if (t == static_cast<std::time_t>(-1) && (fields.tm_year != year - 1900 || fields.tm_mday != day))
    return std::nullopt;
  return Date{static_cast<double>(t)};
}

std::optional<int64_t> wholeDaysBetween(Date from, Date to) {
  const auto a = localFields(from);
  const auto b = localFields(to);
  if (!a || !b) return std::nullopt;
  int64_t days = civilDayNumber(*b) - civilDayNumber(*a);
  // A day is whole only once the clock has come round to the starting time of day again.
  if (days > 0 && secondOfDay(*b) < secondOfDay(*a)) --days;
  if (days < 0 && secondOfDay(*b) > secondOfDay(*a)) ++days;
  return days;
}

std::string iso8601LocalText(Date date) {
  const auto fields = localFields(date);
  if (!fields) return {};
  const long offsetMinutes = fields->tm_gmtoff / 60;
  const long absolute = offsetMinutes < 0 ? -offsetMinutes : offsetMinutes;
  char text[64];
  std::snprintf(text, sizeof text, "%04d-%02d-%02dT%02d:%02d:%02d%c%02ld:%02ld", fields->tm_year + 1900,
                fields->tm_mon + 1, fields->tm_mday, fields->tm_hour, fields->tm_min, fields->tm_sec,
                offsetMinutes < 0 ? '-' : '+', absolute / 60, absolute % 60);
  return text;
}

}  // namespace tvx

namespace tvx {

namespace {

constexpr double kMillisPerSecond = 1000.0;
// 1950-01-01T00:00:00Z.
constexpr UDate kTwoDigitYearStartMillis = -631152000.0 * kMillisPerSecond;

bool fitsInt32(size_t n) { return n <= static_cast<size_t>(INT32_MAX); }

// ICU 72 scales a fractional-second field by a 32-bit power of ten that wraps to zero once the
// number it read has 35 or more digits, and then divides by it: the process dies of SIGFPE. ICU's
// number there is a run of digits (of any script), continued by one exponent: "E" or "e", an
// optional sign and another run ("888888888888E88888888888888888888888" counts 35). No date text
// holds a number that long, so a text with a number of more than 32 digits is refused before ICU
// reads it; digits in separate numbers (a date and a time) do not add up.
constexpr size_t kMostDigits = 32;

bool hasTooLongNumber(const std::u16string& text, const tvx::IcuLibrary& lib) {
  size_t digits = 0;        // in the number being read
  bool inExponent = false;  // past its "E"
  const auto length = static_cast<int32_t>(text.size());
  for (int32_t i = 0; i < length;) {
    UChar32 c = 0;
    U16_NEXT(text.data(), i, length, c);
    if (lib.isDigit(c)) {
      if (++digits > kMostDigits) return true;
      continue;
    }
    if (digits > 0 && !inExponent && (c == u'E' || c == u'e')) {
      inExponent = true;
      if (i < length && (text[static_cast<size_t>(i)] == u'+' || text[static_cast<size_t>(i)] == u'-')) ++i;
      continue;
    }
    digits = 0;
    inExponent = false;
  }
  return false;
}

}  // namespace

std::optional<Date> parseWithPattern(std::string_view text, std::string_view pattern, const char* locale,
                                     std::u16string_view timeZone) {
  auto text16 = tvx::toUtf16(text);
  auto pattern16 = tvx::toUtf16(pattern);
  if (!text16 || !pattern16 || !fitsInt32(text16->size()) || !fitsInt32(pattern16->size()) ||
      !fitsInt32(timeZone.size()))
    return std::nullopt;
  const tvx::IcuLibrary* lib = tvx::icuLibrary();
  if (!lib || hasTooLongNumber(*text16, *lib)) return std::nullopt;

  UErrorCode status = U_ZERO_ERROR;
  std::unique_ptr<UDateFormat, decltype(lib->datClose)> format(
      lib->datOpen(UDAT_PATTERN, UDAT_PATTERN, locale, timeZone.data(), static_cast<int32_t>(timeZone.size()),
                   pattern16->data(), static_cast<int32_t>(pattern16->size()), &status),
      lib->datClose);
  if (U_FAILURE(status) || !format) return std::nullopt;
  // ICU is lenient by default (it would read 30 February as 2 March); the platform's formatter is not.
  lib->datSetLenient(format.get(), false);
  // ICU reads a two-digit year in the 100 years from 80 years ago, a window that moves with
  // today's date ("49" was 1949 until 2029); the platform's formatter fixes it at 1950-2049.
  lib->datSet2DigitYearStart(format.get(), kTwoDigitYearStartMillis, &status);
  if (U_FAILURE(status)) return std::nullopt;

  int32_t end = 0;
  const auto length = static_cast<int32_t>(text16->size());
  UDate millis = lib->datParse(format.get(), text16->data(), length, &end, &status);
  if (U_FAILURE(status) || end != length) return std::nullopt;
  return Date{millis / kMillisPerSecond};
}

}  // namespace tvx
