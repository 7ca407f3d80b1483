// SPDX-License-Identifier: MIT
// The string additions on hostile bytes: well-formed UTF-8 round-trips through the wide form,
// removing a prefix or suffix that the text has gives the rest, replacing a text by itself and
// searching a text for itself change nothing; ill-formed bytes give absent or empty results.
#include <tarvex/string_additions.h>

#include <cstddef>
#include <cstdint>
#include <string>

#include "foundation/text_scan.h"
#include "fuzz_check.h"

using tvx::fuzzing::require;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string bytes(reinterpret_cast<const char*>(data), size);
  const auto text = tvx::stringWithSTDString(bytes);
  const std::wstring wide = tvx::getwString(bytes);
  // Ill-formed bytes have no wide form; a well-formed non-empty text always has one.
  if (wide.empty() && !bytes.empty()) return 0;
  const auto whole = tvx::stringWithSTDwString(wide);
  require(whole && *whole == bytes, "well-formed UTF-8 round-trips through the wide form");
  require(text && *text == tvx::beforeFirstNul(bytes), "the byte string's text ends at its first NUL");

  // Cut at a character boundary: the first half of the wide units.
  const auto prefix = tvx::stringWithSTDwString(wide.substr(0, wide.size() / 2));
  const auto rest = tvx::stringWithSTDwString(wide.substr(wide.size() / 2));
  require(prefix && rest, "parts of a well-formed text are well-formed");
  require(tvx::removePrefix(bytes, *prefix) == *rest, "removing the prefix leaves the rest");
  require(tvx::removeSuffix(bytes, *rest) == *prefix, "removing the suffix leaves the start");
  require(tvx::replaceString(bytes, *prefix, *prefix) == bytes, "replacing a text by itself changes nothing");
  if (!bytes.empty()) require(tvx::containsString(bytes, bytes), "a text contains itself, whatever its case");
  return 0;
}
