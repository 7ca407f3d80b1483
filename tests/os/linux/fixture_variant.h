// SPDX-License-Identifier: MIT
// A fixture tree of tests/fixtures/linux/<shape> copied into a folder of the test's own, less the
// files a fallback stands in for and with the files a row adds: each fallback is tested on a tree
// that lacks exactly what it replaces, the rest of the machine unchanged.
#pragma once

#include <filesystem>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

#include "support/temp_tree.h"

namespace tvx::os::testing {

inline std::filesystem::path linuxFixturePath(std::string_view shape) {
  return std::filesystem::path(TARVEX_FIXTURES_DIR) / "linux" / shape;
}

class FixtureVariant : public tvx::testing::TempTree {
 public:
  FixtureVariant(std::string_view shape, const std::vector<std::string>& removed, const Files& added = {}) {
    copy(linuxFixturePath(shape), "machine");
    // A row that names a file the fixture lacks would test nothing: it fails instead.
    for (const auto& path : removed) {
      if (!std::filesystem::exists(std::filesystem::symlink_status(machine() / path)))
        throw std::runtime_error("the fixture " + std::string(shape) + " has no " + path + " to take away");
      std::filesystem::remove_all(machine() / path);
    }
    for (const auto& [path, content] : added) write(std::filesystem::path("machine") / path, content);
  }

  // The root of the copied tree.
  std::filesystem::path machine() const { return root() / "machine"; }
};

}  // namespace tvx::os::testing
