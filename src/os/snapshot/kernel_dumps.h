// SPDX-License-Identifier: MIT
// The kernel side of a snapshot folder: sysctl.txt (the text of `sysctl -a`) fills the named
// kernel values, vm_stat.txt (the text of `vm_stat`) the virtual-memory statistics. The two text
// readers are declared here as well, for their tests, fuzzers and benchmarks.
#pragma once

#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string_view>
#include <vector>

#include "foundation/result.h"
#include "os/kernel_values.h"
#include "os/registry_tree.h"
#include "os/source.h"
#include "os/vm_statistics.h"

namespace tvx::os::snapshot {

// A file the folder lacks leaves its provider out, so its calls fail as on a machine without
// them. A file that cannot be read or makes no sense is refused naming the file (and the line);
// the source is then not changed. What the listing lacks and its own names or the folder's
// registry, when given, tell is answered as the Mac's kernel would have (kernel_value_answers.h),
// with or without a sysctl.txt. `complete`, when given, then adds what the folder's other reports
// know to the values (made empty when there are none yet). Each value names its file as its
// source (os/figure_sources.h).
[[nodiscard]] Result<void> loadKernelDumps(const std::filesystem::path& folder, Source& source,
                                           const Registry* registry = nullptr,
                                           const std::function<void(KernelValueTable&)>& complete = {});

// ---- sysctl -a ---------------------------------------------------------------------------------
// "name: value" (and the older "name = value") lines. Integers become 4- or 8-byte values as the
// Mac holds them, everything else text. Lines that are no such pair (continuations of values,
// stray text) are skipped.

struct SysctlDump {
  std::shared_ptr<KernelValueTable> values;
  std::vector<Refusal> skipped;  // the lines left out, and why; blank lines are not counted
};

[[nodiscard]] SysctlDump parseSysctlDump(std::string_view text);

// ---- vm_stat -----------------------------------------------------------------------------------
// Either its plain form ("Pages free:  12345." lines) or the first sample of its periodic form
// (`vm_stat N`: a row of column names, then rows of figures), both below the "Mach Virtual Memory
// Statistics: (page size of N bytes)" heading.
//
// vm_stat prints free pages without the speculative ones, which the kernel's free counter
// includes; they are added back.

struct VmStatDump {
  vm_statistics_data_t counters{};
  std::optional<uint64_t> pageSize;  // from the heading
  std::vector<Refusal> skipped;      // the lines left out, and why
};

// Refused with the line number where one is to blame.
[[nodiscard]] Result<VmStatDump> parseVmStat(std::string_view text);

}  // namespace tvx::os::snapshot
