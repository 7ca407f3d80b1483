// SPDX-License-Identifier: MIT
// The reader of a snapshot's AppleLanguages.txt (the old-style property-list array that
// `defaults read -g AppleLanguages` prints) on hostile text: a list or an error naming the line.
#include <cstddef>
#include <cstdint>
#include <string_view>

#include "fuzz_check.h"
#include "os/snapshot/snapshot_source.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string_view text(reinterpret_cast<const char*>(data), size);
  const auto parsed = tvx::os::snapshot::parseLanguageList(text);
  tvx::fuzzing::require(parsed.ok() || parsed.refusal().line >= 1, "a refused list names its line");
  return 0;
}
