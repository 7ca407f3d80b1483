// Strict date parsing on ICU's C date-format functions.
#include "foundation/date_parsing.h"

#include <climits>
#include <memory>

#include "foundation/icu_library.h"
#include "foundation/utf8.h"

namespace tvx::dates {

namespace {

constexpr double kMillisPerSecond = 1000.0;

bool fitsInt32(size_t n) { return n <= static_cast<size_t>(INT32_MAX); }

// ICU 72 scales a fractional-second field by a 32-bit power of ten that wraps to zero once the
// number it read has 35 or more digits (a long run, or digits on both sides of an exponent "E"),
// and then divides by it: the process dies of SIGFPE. No date text holds that many digits, so a
// text with more than 32 digits in all (of any script) is refused before ICU reads it.
constexpr size_t kMostDigits = 32;

bool hasTooManyDigits(const std::u16string& text, const icu::Library& lib) {
  size_t digits = 0;
  for (int32_t i = 0, length = static_cast<int32_t>(text.size()); i < length;) {
    UChar32 c = 0;
    U16_NEXT(text.data(), i, length, c);
    if (lib.isDigit(c) && ++digits > kMostDigits) return true;
  }
  return false;
}

}  // namespace

std::optional<Date> parseWithPattern(std::string_view text, std::string_view pattern, const char* locale,
                                     std::u16string_view timeZone) {
  auto text16 = utf8::toUtf16(text);
  auto pattern16 = utf8::toUtf16(pattern);
  if (!text16 || !pattern16 || !fitsInt32(text16->size()) || !fitsInt32(pattern16->size()) ||
      !fitsInt32(timeZone.size()))
    return std::nullopt;
  const icu::Library* lib = icu::library();
  if (!lib || hasTooManyDigits(*text16, *lib)) return std::nullopt;

  UErrorCode status = U_ZERO_ERROR;
  std::unique_ptr<UDateFormat, decltype(lib->datClose)> format(
      lib->datOpen(UDAT_PATTERN, UDAT_PATTERN, locale, timeZone.data(), static_cast<int32_t>(timeZone.size()),
                   pattern16->data(), static_cast<int32_t>(pattern16->size()), &status),
      lib->datClose);
  if (U_FAILURE(status) || !format) return std::nullopt;
  // ICU is lenient by default (it would read 30 February as 2 March); the platform's formatter is not.
  lib->datSetLenient(format.get(), false);

  int32_t end = 0;
  const auto length = static_cast<int32_t>(text16->size());
  UDate millis = lib->datParse(format.get(), text16->data(), length, &end, &status);
  if (U_FAILURE(status) || end != length) return std::nullopt;
  return Date{millis / kMillisPerSecond};
}

}  // namespace tvx::dates
