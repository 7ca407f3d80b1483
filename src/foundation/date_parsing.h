// Parsing a date text by a date pattern of Unicode Technical Standard #35 ("yyyy-MM-dd"), with
// ICU's date formatter (loaded on first use, see icu_library.h).
#pragma once

#include <tarvex/values.h>

#include <optional>
#include <string_view>

namespace tvx::dates {

// The instant the text names, read by the pattern with the locale's month and weekday names and
// in the time zone. Strict: the whole text must fit the pattern and name a real date (no
// 30 February, no trailing text). Absent otherwise, for texts that are not UTF-8, and when ICU
// cannot be loaded.
[[nodiscard]] std::optional<Date> parseWithPattern(std::string_view text, std::string_view pattern, const char* locale,
                                                   std::u16string_view timeZone);

}  // namespace tvx::dates
