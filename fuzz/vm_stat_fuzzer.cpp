// SPDX-License-Identifier: MIT
// The `vm_stat` reader on hostile text: it answers page counts or an error saying what is wrong,
// never a crash or a hang.
#include <cstddef>
#include <cstdint>
#include <string_view>

#include "fuzz_check.h"
#include "os/snapshot/kernel_dumps.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const auto parsed = tvx::os::snapshot::parseVmStat(std::string_view(reinterpret_cast<const char*>(data), size));
  tvx::fuzzing::require(parsed.ok() || !parsed.refusal().message.empty(), "a refusal says why");
  return 0;
}
