// The files of the live machine, every path taken below one root folder, so that a test can
// point the Linux readers at a captured procfs/sysfs tree.
#pragma once

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace tvx::os::linux_source {

class FileTree {
 public:
  explicit FileTree(std::filesystem::path root) : root_(std::move(root)) {}

  // The file's text, absent when it is missing or unreadable.
  [[nodiscard]] std::optional<std::string> read(std::string_view relative) const;
  // The file's text up to and including the first blank line (or all of it): the first record
  // of a file such as /proc/cpuinfo, whose kernel makes the records only as they are read.
  [[nodiscard]] std::optional<std::string> readFirstRecord(std::string_view relative) const;
  // The first line of the file without its line feed and trailing blanks: the form of most sysfs
  // attributes.
  [[nodiscard]] std::optional<std::string> readLine(std::string_view relative) const;
  // The names in a folder, sorted; empty when it is missing.
  [[nodiscard]] std::vector<std::string> list(std::string_view relative) const;

 private:
  std::filesystem::path root_;
};

}  // namespace tvx::os::linux_source
