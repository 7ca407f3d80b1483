// SPDX-License-Identifier: MIT
// nameToLong on hostile registry names: the vendor and device a name such as pci8086,166 claims,
// or 0. A name that does not begin with "pci" or has no "," claims nothing.
#include <tarvex/pci.h>

#include <cstddef>
#include <cstdint>
#include <string_view>

#include "fuzz_check.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string_view name(reinterpret_cast<const char*>(data), size);
  const int64_t claimed = pciDevice::nameToLong(name);
  if (!name.starts_with("pci") || name.find(',') == std::string_view::npos)
    tvx::fuzzing::require(claimed == 0, "no claim without the pci prefix and a comma");
  return 0;
}
