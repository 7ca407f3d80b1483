// The kernel side of a snapshot folder: sysctl.txt (the text of `sysctl -a`) fills the named
// kernel values, vm_stat.txt (the text of `vm_stat`) the virtual-memory statistics.
#pragma once

#include <filesystem>
#include <string>

#include "os/source.h"

namespace tvx::os::snapshot {

// A file the folder lacks leaves its provider out, so its calls fail as on a machine without
// them. Answers false with a message naming the file (and the line) when one cannot be read or
// makes no sense; the source is then not changed.
[[nodiscard]] bool loadKernelDumps(const std::filesystem::path& folder, Source& source, std::string& error);

}  // namespace tvx::os::snapshot
