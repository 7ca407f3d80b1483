// SPDX-License-Identifier: MIT
// TVXHelper::parseDate on hostile date texts and hostile patterns (quotes, repeated fields, any
// letters of the date-pattern syntax): a date or nothing, never a crash or a hang.
#include <fuzzer/FuzzedDataProvider.h>
#include <tarvex/helper.h>

#include <cmath>
#include <cstddef>
#include <cstdint>
#include <string>

#include "fuzz_check.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  FuzzedDataProvider input(data, size);
  const std::string format = input.ConsumeRandomLengthString(64);
  const std::string text = input.ConsumeRemainingBytesAsString();
  if (const auto date = TVXHelper::parseDate(text, format))
    tvx::fuzzing::require(std::isfinite(date->secondsSince1970), "a date is a finite instant");
  return 0;
}
