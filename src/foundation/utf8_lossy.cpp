// Lossy UTF-8 decoding on ICU's header-only macros (no ICU library is linked for it).
#include "foundation/utf8_lossy.h"

#include <unicode/utf8.h>

#include <cstdint>

#include "foundation/utf8.h"

namespace tvx::utf8 {

std::string decodeLossy(std::string_view bytes) {
  if (isAscii(bytes)) return std::string(bytes);
  const auto* s = reinterpret_cast<const uint8_t*>(bytes.data());
  const auto length = static_cast<int64_t>(bytes.size());
  std::string text;
  text.reserve(bytes.size() + 8);
  for (int64_t i = 0; i < length;) {
    UChar32 c;
    U8_NEXT_OR_FFFD(s, i, length, c);
    appendCodePoint(text, static_cast<char32_t>(c));
  }
  return text;
}

}  // namespace tvx::utf8
