// The processor figures of sysfs: online CPUs, packages, cores, unified cache sizes and the
// nominal clock. Each is absent when the tree does not tell it.
#pragma once

#include <cstdint>
#include <optional>
#include <vector>

#include "os/linux/file_tree.h"

namespace tvx::os::linux_source {

[[nodiscard]] std::optional<std::vector<unsigned>> onlineCpus(const FileTree& tree);
// The packages of the online CPUs: from the CPU lists sysfs keeps per package, else as the
// distinct physical package ids.
[[nodiscard]] std::optional<int64_t> packageCount(const FileTree& tree);
// The cores of the online CPUs: from the per-core CPU lists, else as distinct (package, core) pairs.
[[nodiscard]] std::optional<int64_t> coreCount(const FileTree& tree);
// Bytes of the first online CPU's unified cache of that level.
[[nodiscard]] std::optional<int64_t> unifiedCacheBytes(const FileTree& tree, int level);
// Hertz: the first online CPU's cpufreq base frequency, else its maximum, else the "cpu MHz" of
// /proc/cpuinfo.
[[nodiscard]] std::optional<int64_t> frequencyHertz(const FileTree& tree);

}  // namespace tvx::os::linux_source
