// A folder tree made for one test from (relative path, content) pairs, removed afterwards: the
// small variants of a captured procfs/sysfs or snapshot tree that each exercise one quirk.
#pragma once

#include <filesystem>
#include <fstream>
#include <string>
#include <system_error>
#include <utility>
#include <vector>

#include <unistd.h>

namespace tvx::testing {

class TempTree {
 public:
  using Files = std::vector<std::pair<std::string, std::string>>;

  explicit TempTree(const Files& files) {
    std::string pattern = (std::filesystem::temp_directory_path() / "tarvex-tree-XXXXXX").string();
    if (mkdtemp(pattern.data()) == nullptr) throw std::filesystem::filesystem_error("mkdtemp", std::error_code());
    root_ = pattern;
    for (const auto& [relative, content] : files) {
      const std::filesystem::path path = root_ / relative;
      std::filesystem::create_directories(path.parent_path());
      std::ofstream(path, std::ios::binary) << content;
    }
  }
  ~TempTree() {
    std::error_code ec;
    std::filesystem::remove_all(root_, ec);
  }
  TempTree(const TempTree&) = delete;
  TempTree& operator=(const TempTree&) = delete;

  const std::filesystem::path& root() const { return root_; }

 private:
  std::filesystem::path root_;
};

}  // namespace tvx::testing
