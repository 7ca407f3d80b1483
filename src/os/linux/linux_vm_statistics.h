// The virtual-memory page counters of the live Linux machine, from /proc/meminfo.
//
// Linux has no wired counter; wired is the memory that can neither be paged out nor reclaimed:
// Unevictable (mlocked and ramfs pages) plus the kernel's unreclaimable slab, stacks and page
// tables. Free is MemFree, active and inactive the kernel's Active and Inactive lists. Counters
// that Linux has no equivalent for are 0.
#pragma once

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string_view>

#include "os/linux/file_tree.h"
#include "os/vm_statistics.h"

namespace tvx::os::linux_source {

// The counters of meminfo text, in pages of `pageSize` bytes; absent when a figure is missing.
[[nodiscard]] std::optional<vm_statistics_data_t> countersFromMeminfo(std::string_view text, uint64_t pageSize);

class LinuxVMStatistics : public VMStatistics {
 public:
  explicit LinuxVMStatistics(std::filesystem::path root) : tree_(std::move(root)) {}
  Reading read() override;

 private:
  FileTree tree_;
};

}  // namespace tvx::os::linux_source
