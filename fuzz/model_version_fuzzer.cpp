// SPDX-License-Identifier: MIT
// The two numbers of a model identifier ("MacBookPro11,1") on hostile text: commas before any
// digit, huge numbers, no digits at all. Without a comma the version is 0, 0.
#include <cstddef>
#include <cstdint>
#include <string_view>

#include "fuzz_check.h"
#include "reports/machine_identification.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string_view model(reinterpret_cast<const char*>(data), size);
  const TarvexDeviceVersion version = tvx::reports::modelVersion(model);
  if (model.find(',') == std::string_view::npos)
    tvx::fuzzing::require(version.major == 0 && version.minor == 0, "no comma gives version 0, 0");
  return 0;
}
