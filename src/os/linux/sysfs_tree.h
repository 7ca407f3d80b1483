// A read-only view of a Linux machine's procfs/sysfs below one root folder ("/" on the live
// machine, a small fake tree in tests). Every path the registry readers use goes through it, and
// no symlink is followed out of the root: sysfs is a web of relative links, and a fixture tree
// must never lead a test into the real /sys.
#pragma once

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "os/linux/file_tree.h"

namespace tvx::os::linux_sysfs {

class SysfsTree {
 public:
  explicit SysfsTree(std::filesystem::path root);

  // The canonical path below the root that `path` leads to, every symlink on the way followed,
  // written without a leading "/" ("sys/devices/pci0000:00/0000:00:03.0"; "" is the root).
  // Absolute link targets count from the root, as in a chroot. Absent when a component is
  // missing, a link climbs above the root, or links loop.
  [[nodiscard]] std::optional<std::string> resolve(std::string_view path) const;
  // The same for a path relative to a directory that resolve() answered, which is not looked at
  // again: the readers walk down from directories they have resolved once.
  [[nodiscard]] std::optional<std::string> resolveBelow(std::string_view canonicalDir, std::string_view path) const;

  // The contents of a regular file (at most 64 KiB); absent when it is missing or unreadable
  // (a root-only DMI file read by an ordinary user, a write-only attribute).
  [[nodiscard]] std::optional<std::string> read(std::string_view path) const;
  [[nodiscard]] std::optional<std::string> readBelow(std::string_view canonicalDir, std::string_view path) const;
  // The attribute `name` of a canonical directory: one open, no resolution, and a symlink in
  // place of the attribute is not followed.
  [[nodiscard]] std::optional<std::string> readAttribute(std::string_view canonicalDir,
                                                         std::string_view name) const;
  // Whether `name` in a canonical directory is a directory itself, not a link to one.
  [[nodiscard]] bool isRealDirectory(std::string_view canonicalDir, std::string_view name) const;

  // The names in a canonical directory, sorted; empty when it is missing or unreadable.
  [[nodiscard]] std::vector<std::string> list(std::string_view canonicalDir) const;

 private:
  [[nodiscard]] std::optional<std::string> readFile(const std::filesystem::path& file) const;

  std::filesystem::path root_;
  linux_source::FileTree files_;
};

// "a/b" + "c" -> "a/b/c"; the root ("") + "c" -> "c".
[[nodiscard]] std::string joinPath(std::string_view dir, std::string_view name);
// The last component of a canonical path ("sys/devices/pci0000:00" -> "pci0000:00").
[[nodiscard]] std::string_view baseName(std::string_view path);

}  // namespace tvx::os::linux_sysfs
