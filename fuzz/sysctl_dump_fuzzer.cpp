// SPDX-License-Identifier: MIT
// The `sysctl -a` reader on hostile text: every line is taken or skipped with its number, and the
// values it took read back through the kernel-value contract (size probe, then the bytes).
#include <cstddef>
#include <cstdint>
#include <string_view>
#include <vector>

#include "fuzz_check.h"
#include "os/snapshot/kernel_dumps.h"
#include "os/snapshot/snapshot_source.h"

namespace {

// The names the library reads, whatever the input holds.
constexpr const char* kNames[] = {"hw.memsize",  "hw.byteorder",           "hw.model",
                                  "hw.packages", "machdep.cpu.core_count", "machdep.cpu.brand_string",
                                  "hw.pagesize", "hw.l3cachesize"};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string_view text(reinterpret_cast<const char*>(data), size);
  const auto dump = tvx::os::snapshot::parseSysctlDump(text);
  tvx::fuzzing::require(dump.values != nullptr, "a dump always has a table");
  size_t lines = 0;
  tvx::os::snapshot::forEachLine(text, [&](size_t, std::string_view) { ++lines; });
  for (const auto& skipped : dump.skipped)
    tvx::fuzzing::require(skipped.line >= 1 && skipped.line <= lines, "a skipped line has a line number of the text");
  for (const char* name : kNames) {
    size_t length = 0;
    if (dump.values->read(name, nullptr, &length) != 0) continue;
    std::vector<uint8_t> bytes(length);
    size_t got = length;
    tvx::fuzzing::require(dump.values->read(name, bytes.data(), &got) == 0 && got == length,
                          "a probed value reads back at its probed size");
  }
  return 0;
}
