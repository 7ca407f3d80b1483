// SPDX-License-Identifier: MIT
// A real Linux machine's capture from ../shared/linux-captures (TARVEX_LINUX_CAPTURES_DIR), unpacked
// with tar into a folder of the test's own and removed with the object. The captures are read
// where they lie, never copied into the project.
#pragma once

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "support/temp_tree.h"

namespace tvx::testing {

inline const std::filesystem::path kLinuxCapturesDir = TARVEX_LINUX_CAPTURES_DIR;

class UnpackedLinuxCapture : public TempTree {
 public:
  explicit UnpackedLinuxCapture(const std::filesystem::path& tarball) {
    const std::string unpack = "tar -xf '" + tarball.string() + "' -C '" + root().string() + "' 2>/dev/null";
    if (std::system(unpack.c_str()) == 0) machine_ = machineRoot(root());
  }

  // The folder holding the machine's proc and sys: the tarball's top, or the shallowest folder
  // below it that holds either (some keep the tree in a folder of their own, one in NAME/fsroot/
  // beside other dumps). Empty when the tarball could not be unpacked or holds neither.
  const std::filesystem::path& machine() const { return machine_; }

 private:
  static std::filesystem::path machineRoot(const std::filesystem::path& dir) {
    namespace fs = std::filesystem;
    auto isRoot = [](const fs::path& p) { return fs::is_directory(p / "proc") || fs::is_directory(p / "sys"); };
    // Breadth first, so that the tree's own sys (which holds folders of any name) is never
    // searched before a shallower candidate; links are not followed, as sysfs links loop.
    std::vector<fs::path> level{dir};
    for (int depth = 0; depth < 4 && !level.empty(); ++depth) {
      std::vector<fs::path> next;
      for (const auto& folder : level) {
        if (isRoot(folder)) return folder;
        std::error_code ec;
        for (const auto& entry : fs::directory_iterator(folder, ec))
          if (entry.is_directory() && !entry.is_symlink()) next.push_back(entry.path());
      }
      std::sort(next.begin(), next.end());
      level = std::move(next);
    }
    return {};
  }

  std::filesystem::path machine_;
};

}  // namespace tvx::testing
