// SPDX-License-Identifier: MIT
// A real Linux machine's capture from ../shared/linux-captures (TARVEX_LINUX_CAPTURES_DIR), unpacked
// with tar into a folder of the test's own and removed with the object. The captures are read
// where they lie, never copied into the project.
#pragma once

#include <cstdlib>
#include <filesystem>
#include <string>

#include "support/temp_tree.h"

namespace tvx::testing {

inline const std::filesystem::path kLinuxCapturesDir = TARVEX_LINUX_CAPTURES_DIR;

class UnpackedLinuxCapture : public TempTree {
 public:
  explicit UnpackedLinuxCapture(const std::filesystem::path& tarball) {
    const std::string unpack = "tar -xf '" + tarball.string() + "' -C '" + root().string() + "' 2>/dev/null";
    if (std::system(unpack.c_str()) == 0) machine_ = machineRoot(root());
  }

  // The folder holding the machine's proc and sys (the tarballs keep them at their top or in one
  // folder); empty when the tarball could not be unpacked or holds neither.
  const std::filesystem::path& machine() const { return machine_; }

 private:
  static std::filesystem::path machineRoot(const std::filesystem::path& dir) {
    auto isRoot = [](const std::filesystem::path& p) {
      return std::filesystem::is_directory(p / "proc") || std::filesystem::is_directory(p / "sys");
    };
    if (isRoot(dir)) return dir;
    for (const auto& entry : std::filesystem::directory_iterator(dir))
      if (entry.is_directory() && isRoot(entry.path())) return entry.path();
    return {};
  }

  std::filesystem::path machine_;
};

}  // namespace tvx::testing
