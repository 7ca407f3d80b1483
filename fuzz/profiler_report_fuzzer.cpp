// SPDX-License-Identifier: MIT
// System Information's reports on hostile bytes, in whichever form they claim by content: a report
// or a refusal saying why, never a crash or a hang; a number read from a display text keeps that
// text.
#include <cstddef>
#include <cstdint>
#include <string_view>

#include "fuzz_check.h"
#include "os/snapshot/profiler_report.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const auto parsed =
      tvx::os::snapshot::parseProfilerReport(std::string_view(reinterpret_cast<const char*>(data), size));
  tvx::fuzzing::require(parsed.ok() || !parsed.refusal().message.empty(), "a refusal says why");
  if (parsed.ok() && parsed->physicalMemory)
    tvx::fuzzing::require(!parsed->physicalMemory->text.empty(), "a size keeps its text");
  return 0;
}
