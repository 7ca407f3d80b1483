// SPDX-License-Identifier: MIT
// The one way a test makes a folder of its own: a fresh folder below the system's temporary
// folder, filled from (relative path, content) pairs, with more files written or copied in as the
// test goes, and removed with the object. It holds the small variants of a captured procfs, sysfs
// or snapshot tree that each exercise one quirk. mkdtemp names it, so tests and checkouts that run
// side by side never share a folder.
#pragma once

#include <filesystem>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace tvx::testing {

class TempTree {
 public:
  using Files = std::vector<std::pair<std::string, std::string>>;

  explicit TempTree(const Files& files = {});
  ~TempTree();
  TempTree(const TempTree&) = delete;
  TempTree& operator=(const TempTree&) = delete;

  const std::filesystem::path& root() const { return root_; }

  // Writes the file below the root, making its folders, replacing what was there; its full path.
  std::filesystem::path write(const std::filesystem::path& relative, std::string_view content) const;
  // Copies a file, or a folder with everything in it (links stay links), to that place below the
  // root; its full path.
  std::filesystem::path copy(const std::filesystem::path& from, const std::filesystem::path& relative) const;

 private:
  std::filesystem::path root_;
};

}  // namespace tvx::testing
