// SPDX-License-Identifier: MIT
#include "support/temp_tree.h"

#include <unistd.h>

#include <cerrno>
#include <fstream>
#include <system_error>

namespace tvx::testing {

namespace fs = std::filesystem;

TempTree::TempTree(const Files& files) {
  std::string pattern = (fs::temp_directory_path() / "tarvex-tree-XXXXXX").string();
  if (mkdtemp(pattern.data()) == nullptr) {
    throw fs::filesystem_error("mkdtemp", pattern, std::error_code(errno, std::generic_category()));
  }
  root_ = pattern;
  for (const auto& [relative, content] : files) write(relative, content);
}

TempTree::~TempTree() {
  std::error_code ec;
  fs::remove_all(root_, ec);
}

fs::path TempTree::write(const fs::path& relative, std::string_view content) const {
  const fs::path path = root_ / relative;
  fs::create_directories(path.parent_path());
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out.write(content.data(), static_cast<std::streamsize>(content.size()));
  if (!out) throw fs::filesystem_error("write", path, std::make_error_code(std::errc::io_error));
  return path;
}

fs::path TempTree::copy(const fs::path& from, const fs::path& relative) const {
  const fs::path path = root_ / relative;
  fs::create_directories(path.parent_path());
  fs::copy(from, path,
           fs::copy_options::recursive | fs::copy_options::copy_symlinks | fs::copy_options::overwrite_existing);
  return path;
}

}  // namespace tvx::testing
