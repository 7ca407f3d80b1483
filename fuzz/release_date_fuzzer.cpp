// SPDX-License-Identifier: MIT
// The boot ROM's "release-date" text split at "/" into month, day and two-digit year, on hostile
// text (huge numbers, signs, missing pieces): a day or nothing, never undefined arithmetic.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <string_view>

#include "fuzz_check.h"
#include "system/registry_access.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string_view text(reinterpret_cast<const char*>(data), size);
  const auto date = tvx::system::romReleaseDate(text);
  if (date) tvx::fuzzing::require(std::count(text.begin(), text.end(), '/') >= 2, "a date needs three pieces");
  return 0;
}
