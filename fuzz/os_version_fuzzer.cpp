// SPDX-License-Identifier: MIT
// The text conversions of TVX_Common on hostile text: osVersionFromString (components split at
// "."), and stringToFamily / stringToPlatform (case-folded containment on model and platform
// names). Each answers a value for every text; a text without "." has no minor or patch number.
#include <tarvex/common.h>

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>

#include "fuzz_check.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::optional<std::string> text(std::in_place, reinterpret_cast<const char*>(data), size);
  const TarvexOSVersion version = TVX_Common::osVersionFromString(text);
  if (text->find('.') == std::string::npos)
    tvx::fuzzing::require(version.minor == 0 && version.patch == 0, "one component gives minor and patch 0");
  const TarvexDeviceFamily family = TVX_Common::stringToFamily(text);
  tvx::fuzzing::require(family >= 0 && family <= TarvexDeviceFamilyUnknown && family != 10, "a family of the list");
  const TarvexPlatform platform = TVX_Common::stringToPlatform(text);
  tvx::fuzzing::require(platform >= 0 && platform <= TarvexPlatformUnknown, "a platform of the list");
  return 0;
}
