// SPDX-License-Identifier: MIT
// Why a kernel value of a Linux tree is missing: with a diagnostic hook set, a name the tree
// cannot answer gives one line naming each file looked for and what stood there instead; a name
// it answers, even through a fallback, gives none; without a hook nothing is said, and nothing goes to the log hook.
#include <gtest/gtest.h>
#include <tarvex/standard_output.h>

#include <filesystem>
#include <string>
#include <vector>

#include "kernel_value_reading.h"
#include "os/source.h"
#include "support/row_name.h"
#include "support/scoped_source.h"
#include "support/temp_tree.h"

namespace tvx::os::testing {
namespace {

// The lines the library says while it lives, with the tree's root written as ROOT.
class SaidLines {
 public:
  explicit SaidLines(const std::filesystem::path& root) : root_(root.string()) {
    tvx::setDiagnosticHook([this](std::string_view line) {
      std::string text(line);
      for (size_t at; (at = text.find(root_)) != std::string::npos;) text.replace(at, root_.size(), "ROOT");
      lines_.push_back(text);
    });
  }
  ~SaidLines() { tvx::setDiagnosticHook(nullptr); }
  SaidLines(const SaidLines&) = delete;
  SaidLines& operator=(const SaidLines&) = delete;

  const std::vector<std::string>& lines() const { return lines_; }

 private:
  std::string root_;
  std::vector<std::string> lines_;
};

struct MissingRow {
  const char* name;
  tvx::testing::TempTree::Files files;
  const char* folder;  // made as a folder in place of a file, or nullptr
  const char* key;
  const char* look;  // one of the looks the key's line names; nullptr: no line at all
};

const tvx::testing::TempTree::Files kOneCpuWithL2 = {
    {"sys/devices/system/cpu/online", "0\n"},
    {"sys/devices/system/cpu/cpu0/cache/index0/level", "2\n"},
    {"sys/devices/system/cpu/cpu0/cache/index0/type", "Unified\n"},
    {"sys/devices/system/cpu/cpu0/cache/index0/size", "512K\n"},
};

const MissingRow kMissingRows[] = {
    {"NoLevelThreeCache", kOneCpuWithL2, nullptr, "hw.l3cachesize",
     "ROOT/sys/devices/system/cpu/cpu0/cache/index*: no unified cache of level 3"},
    {"CacheFoundSaysNothing", kOneCpuWithL2, nullptr, "hw.l2cachesize", nullptr},
    {"ModelFileIsAFolder",
     {},
     "sys/class/dmi/id/product_name",
     "hw.model",
     "ROOT/sys/class/dmi/id/product_name: another kind (a folder)"},
    {"NoCpuFolder", {}, nullptr, "hw.packages", "ROOT/sys: missing"},
};

class MissingKernelValues : public ::testing::TestWithParam<MissingRow> {};

TEST_P(MissingKernelValues, SayWhatWasLookedFor) {
  const auto& row = GetParam();
  tvx::testing::TempTree tree(row.files);
  if (row.folder) std::filesystem::create_directories(tree.root() / row.folder);
  tvx::testing::ScopedSource guard(makeLiveSource(tree.root()));
  SaidLines said(tree.root());
  (void)readValue(row.key, int64_t{0});
  if (!row.look) {
    EXPECT_TRUE(said.lines().empty()) << said.lines().front();
    return;
  }
  ASSERT_EQ(said.lines().size(), 1u);
  const std::string& line = said.lines().front();
  EXPECT_TRUE(line.starts_with(std::string("kernel value ") + row.key + ": missing; looked for ")) << line;
  EXPECT_NE(line.find(row.look), std::string::npos) << line;
}

INSTANTIATE_TEST_SUITE_P(Trees, MissingKernelValues, ::testing::ValuesIn(kMissingRows), tvx::testing::RowName());

// The library says nothing of its own: once the hook is taken away a missing name is silent, and
// its diagnostic lines never reach the log hook.
TEST(Diagnostics, SilentWithoutAHook) {
  tvx::testing::TempTree tree;
  tvx::testing::ScopedSource guard(makeLiveSource(tree.root()));
  std::vector<std::string> lines;
  tvx::setLogHook([&](std::string_view line) { lines.emplace_back(line); });
  tvx::setDiagnosticHook([&](std::string_view line) { lines.emplace_back(line); });
  tvx::setDiagnosticHook(nullptr);
  EXPECT_EQ(readValue("hw.packages", int64_t{0}), Expected(Unknown{}));
  tvx::setLogHook(nullptr);
  EXPECT_TRUE(lines.empty());
}

}  // namespace
}  // namespace tvx::os::testing
