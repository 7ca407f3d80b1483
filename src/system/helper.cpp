// SPDX-License-Identifier: MIT
// TVXHelper's three utilities: a raw text read as a property value of a given kind, the entries one
// dictionary adds to another, and a date text read by a date pattern. Each is small; they share a
// file as they share the public class, utilities for host applications that nothing inside the
// library calls.
#include <tarvex/helper.h>
#include <tarvex/string_additions.h>

#include <string>
#include <string_view>

#include "foundation/dates.h"
#include "foundation/text_scan.h"
#include "os/core_foundation.h"

namespace {

// Decodes the first `length` bytes in place; the decoded bytes are at most as many, so writing
// never overtakes reading. Answers how many bytes were written, or absent at a bad escape.
std::optional<size_t> percentDecodeInPlace(std::vector<uint8_t>& buffer, size_t length) {
  size_t write = 0;
  for (size_t read = 0; read < length;) {
    if (buffer[read] != '%') {
      buffer[write++] = buffer[read++];
      continue;
    }
    if (length - read < 3) return std::nullopt;
    const auto byte = tvx::hexByte(static_cast<char>(buffer[read + 1]), static_cast<char>(buffer[read + 2]));
    if (!byte) return std::nullopt;
    buffer[write++] = *byte;
    read += 3;
  }
  return write;
}

// As strtoll reads it at base 0 ("0x1f", "017" and "15" are all 15), cut to its low 32 bits.
tvx::Number numberOfText(std::string_view text) {
  const int64_t value = tvx::leadingNumber(text, 0);
  return tvx::Number::sint32(static_cast<int32_t>(static_cast<uint32_t>(value)));
}

}  // namespace

std::optional<tvx::Value> TVXHelper::rawValue(std::vector<uint8_t>&& raw, tvx::TypeID kind) {
  // A zero-terminated text in a buffer that may lack the terminator: never read past the end.
  const std::string_view text =
      tvx::beforeFirstNul(std::string_view(reinterpret_cast<const char*>(raw.data()), raw.size()));
  if (kind == tvx::os::CFBooleanGetTypeID()) {
    if (text == "true") return tvx::Value(true);
    if (text == "false") return tvx::Value(false);
    return std::nullopt;
  }
  if (kind == tvx::os::CFNumberGetTypeID()) return tvx::Value(numberOfText(text));
  if (kind == tvx::os::CFStringGetTypeID()) {
    auto string = tvx::stringWithSTDString(std::string(text));
    return string ? std::optional<tvx::Value>(std::move(*string)) : std::nullopt;
  }
  if (kind == tvx::os::CFDataGetTypeID()) {
    auto written = percentDecodeInPlace(raw, text.size());
    if (!written) return std::nullopt;
    raw.resize(*written);
    return tvx::Value(tvx::Data(std::move(raw)));
  }
  return std::nullopt;
}

tvx::Dictionary TVXHelper::deltaFromDictionary(const tvx::Dictionary* first, const tvx::Dictionary* second) {
  tvx::Dictionary delta;
  if (!second) return delta;
  for (const auto& [key, value] : *second)
    if (!first || !first->contains(key)) delta.emplace(key, value);
  return delta;
}

std::optional<tvx::Date> TVXHelper::parseDate(std::string_view text, std::string_view format) {
  return tvx::parseWithPattern(text, format, "en_US", u"UTC");
}
