// SPDX-License-Identifier: MIT
// On this machine `tarvex pci` prints what `lspci -nn` prints reading the same pci.ids, line for
// line, also with the selectors -s and -d of each device; `tarvex pci --tree` draws the tree of
// `lspci -tv`, each device's EFI path after its names. Skipped where lspci or a system pci.ids is
// missing, or lspci lists no device.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <regex>
#include <sstream>
#include <string>
#include <vector>

#include "os/process_environment.h"
#include "support/command_output.h"

namespace {

using tvx::testing::outputOf;

std::vector<std::string> lines(const std::string& text) {
  std::vector<std::string> out;
  std::istringstream in(text);
  for (std::string l; std::getline(in, l);) out.push_back(l);
  return out;
}

class PciLive : public ::testing::Test {
 protected:
  void SetUp() override {
    if (!outputOf("command -v lspci >/dev/null")) GTEST_SKIP() << "lspci is not installed (package pciutils)";
    // The database tarvex uses here: none beside the tool in the build tree, so the system's.
    for (const auto& dir : tvx::os::hostResourceDirs("/", std::filesystem::path(TARVEX_TOOL)))
      if (database_.empty() && std::filesystem::is_regular_file(dir / "pci.ids"))
        database_ = (dir / "pci.ids").string();
    if (database_.empty()) GTEST_SKIP() << "no pci.ids database on this machine (package pci.ids)";
    const auto listed = outputOf("lspci -nn -i " + database_);
    ASSERT_TRUE(listed.has_value()) << "lspci -nn failed";
    // A container without a PCI bus in its sysfs has nothing to compare.
    if (listed->empty()) GTEST_SKIP() << "lspci lists no PCI device here";
    lspciNn_ = *listed;
  }

  std::string lspci(const std::string& arguments) const {
    return outputOf("lspci -i " + database_ + " " + arguments).value_or("lspci failed");
  }
  static std::string tarvex(const std::string& arguments) {
    return outputOf(std::string(TARVEX_TOOL) + " pci " + arguments).value_or("tarvex failed");
  }

  std::string database_;
  std::string lspciNn_;
};

TEST_F(PciLive, ListsWhatLspciNnLists) { EXPECT_EQ(tarvex(""), lspciNn_); }

TEST_F(PciLive, SelectsWhatLspciSelects) {
  for (const auto& line : lines(lspciNn_)) {
    const std::string slot = line.substr(0, line.find(' '));
    EXPECT_EQ(tarvex("-s " + slot), lspci("-nn -s " + slot)) << slot;
    EXPECT_EQ(tarvex("-n -s " + slot), lspci("-n -s " + slot)) << slot;
    static const std::regex ids(R"(\[([0-9a-f]{4}):([0-9a-f]{4})\]( \(rev [0-9a-f]{2}\))?$)");
    std::smatch m;
    ASSERT_TRUE(std::regex_search(line, m, ids)) << line;
    EXPECT_EQ(tarvex("-d " + m[1].str() + ":"), lspci("-nn -d " + m[1].str() + ":")) << m[1];
    EXPECT_EQ(tarvex("-d :" + m[2].str()), lspci("-nn -d :" + m[2].str())) << m[2];
  }
}

// lspci's machine-readable forms, byte for byte, in each form of the names and with -D and -k;
// and the subsystem and driver lines of -vnn and -vn (lspci -v adds lines from the configuration
// space that are not compared).
TEST_F(PciLive, MachineFormsAndSubsystemsAreLspcis) {
  for (const char* form : {"-mm", "-vmm", "-mmnn", "-vmmnn", "-mmn", "-vmmn", "-D -mm", "-vm"})
    EXPECT_EQ(tarvex(form), lspci(form)) << form;
  EXPECT_EQ(tarvex("-D"), lspci("-nn -D"));
  EXPECT_EQ(tarvex("-k"), lspci("-nnk"));
  EXPECT_EQ(tarvex("-vmmk"), lspci("-vmmk"));
  for (const char* form : {"-vnn", "-vn"}) {
    auto subsystems = [](const std::string& text) {
      std::string out;
      for (const auto& line : lines(text))
        if (line.starts_with("\tSubsystem: ") || line.starts_with("\tKernel driver in use: ") ||
            (!line.empty() && line[0] != '\t'))
          out += line + '\n';
      return out;
    };
    EXPECT_EQ(subsystems(tarvex(form)), subsystems(lspci(form))) << form;
  }
}

// The tree without the paths that follow each device's names.
TEST_F(PciLive, DrawsTheTreeOfLspciTv) {
  const std::string tree = tarvex("--tree");
  std::string withoutPaths;
  for (const auto& line : lines(tree))
    withoutPaths += line.substr(0, std::min(line.find("  PciRoot("), line.find("  PcieRoot("))) + '\n';
  EXPECT_EQ(withoutPaths, lspci("-tv"));
  EXPECT_NE(tree.find("Root(0x"), std::string::npos) << tree;
}

}  // namespace
