// SPDX-License-Identifier: MIT
// Root-scoped reading of a sysfs-like tree, and the one-value file parsers. Links are followed as
// sysfs has them, but never out of the root; unreadable and odd files read as absent. A
// well-formed value is read exactly, anything else is absent, so a garbled file leaves its key
// out.
#include "os/linux/sysfs_tree.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <array>
#include <cstdio>
#include <fstream>
#include <optional>
#include <string>

#include "support/row_name.h"

namespace tvx::os::linux_source {
namespace {

using tvx::testing::RowName;

namespace fs = std::filesystem;

class SysfsTreeTest : public ::testing::Test {
 protected:
  void SetUp() override {
    root = fs::temp_directory_path() / ("tarvex-sysfs-" + std::to_string(::getpid()) + "-" +
                                        ::testing::UnitTest::GetInstance()->current_test_info()->name());
    fs::remove_all(root);
    write("sys/devices/pci0000:00/0000:00:02.0/vendor", "0x8086\n");
    write("sys/devices/pci0000:00/0000:00:02.0/drm/card0/dev", "226:0\n");
    link("sys/class/drm/card0", "../../devices/pci0000:00/0000:00:02.0/drm/card0");
    link("sys/devices/pci0000:00/0000:00:02.0/drm/card0/device", "../../../0000:00:02.0");
  }
  void TearDown() override { fs::remove_all(root); }

  void write(const std::string& path, const std::string& text) {
    fs::create_directories((root / path).parent_path());
    std::ofstream(root / path) << text;
  }
  void link(const std::string& path, const std::string& target) {
    fs::create_directories((root / path).parent_path());
    fs::create_symlink(target, root / path);
  }

  fs::path root;
};

// Relative links resolve to the canonical path below the root, as realpath would inside it.
TEST_F(SysfsTreeTest, FollowsRelativeLinksToTheCanonicalPath) {
  SysfsTree tree(root);
  EXPECT_EQ(tree.resolve("sys/class/drm/card0/device"), "sys/devices/pci0000:00/0000:00:02.0");
  EXPECT_EQ(tree.read("sys/class/drm/card0/device/vendor"), "0x8086\n");
  EXPECT_EQ(tree.resolve(""), "");
}

// An absolute link counts from the root (proc/device-tree is one), never from the real "/".
TEST_F(SysfsTreeTest, AbsoluteLinksCountFromTheRoot) {
  link("proc/device-tree", "/sys/devices/pci0000:00");
  SysfsTree tree(root);
  EXPECT_EQ(tree.resolve("proc/device-tree/0000:00:02.0"), "sys/devices/pci0000:00/0000:00:02.0");
  EXPECT_EQ(tree.read("proc/device-tree/0000:00:02.0/vendor"), "0x8086\n");
}

// Nothing outside the root is ever reached: a climbing link, a climbing path and a loop are refused.
TEST_F(SysfsTreeTest, RefusesEscapesAndLoops) {
  link("sys/class/net/outside", "../../../../../../../../etc");
  link("sys/loop-a", "loop-b");
  link("sys/loop-b", "loop-a");
  SysfsTree tree(root);
  EXPECT_EQ(tree.resolve("sys/class/net/outside"), std::nullopt);
  EXPECT_EQ(tree.read("sys/class/net/outside/hostname"), std::nullopt);
  EXPECT_EQ(tree.resolve("../etc"), std::nullopt);
  EXPECT_EQ(tree.resolve("sys/loop-a"), std::nullopt);
  EXPECT_EQ(tree.resolve("sys/missing"), std::nullopt);
}

// A link's target from its text alone: its ".." applied to the link's directory, an absolute
// target from the root, nothing else looked up (a missing target still reads); a name that is no
// link, or a target that climbs above the root, has none.
TEST_F(SysfsTreeTest, LinkTargetsFromTheirText) {
  link("sys/bus/pci/devices/0000:00:02.0", "../../../devices/pci0000:00/./0000:00:02.0");
  link("sys/bus/pci/devices/0000:00:03.0", "../../../devices/pci0000:00/0000:00:03.0");
  link("proc/device-tree", "/sys/firmware/devicetree/base");
  link("sys/class/net/outside", "../../../../etc");
  SysfsTree tree(root);
  EXPECT_EQ(tree.linkTargetBelow("sys/bus/pci/devices", "0000:00:02.0"), "sys/devices/pci0000:00/0000:00:02.0");
  EXPECT_EQ(tree.linkTargetBelow("sys/bus/pci/devices", "0000:00:03.0"), "sys/devices/pci0000:00/0000:00:03.0");
  EXPECT_EQ(tree.resolve("sys/devices/pci0000:00/0000:00:03.0"), std::nullopt);
  EXPECT_EQ(tree.linkTargetBelow("proc", "device-tree"), "sys/firmware/devicetree/base");
  EXPECT_EQ(tree.linkTargetBelow("sys/class/net", "outside"), std::nullopt);
  EXPECT_EQ(tree.linkTargetBelow("sys/devices/pci0000:00", "0000:00:02.0"), std::nullopt);
  EXPECT_EQ(tree.linkTargetBelow("sys", "missing"), std::nullopt);
}

// An attribute read is one open of a real file: a link in its place and a directory read as absent.
TEST_F(SysfsTreeTest, AttributesAreRegularFilesOnly) {
  SysfsTree tree(root);
  const std::string card = "sys/devices/pci0000:00/0000:00:02.0/drm/card0";
  EXPECT_EQ(tree.readAttribute(card, "dev"), "226:0\n");
  EXPECT_EQ(tree.readAttribute(card, "device"), std::nullopt);
  EXPECT_EQ(tree.readAttribute("sys/devices", "pci0000:00"), std::nullopt);
  EXPECT_EQ(tree.readAttribute(card, "missing"), std::nullopt);
}

// Only regular files are read, and at most kMaxFileSize bytes of one: a FIFO planted in a tree
// neither blocks nor reads.
TEST_F(SysfsTreeTest, ReadsRegularFilesOfBoundedSizeOnly) {
  write("proc/huge", std::string(SysfsTree::kMaxFileSize + 4096, 'x'));
  ASSERT_EQ(::mkfifo((root / "sys/fifo").c_str(), 0600), 0);
  SysfsTree tree(root);
  ASSERT_TRUE(tree.read("proc/huge"));
  EXPECT_EQ(tree.read("proc/huge")->size(), SysfsTree::kMaxFileSize);
  EXPECT_EQ(tree.read("sys/fifo"), std::nullopt);
  EXPECT_EQ(tree.read("sys/devices"), std::nullopt);
}

// A line is the first one without its line feed and trailing blanks, cut at a zero byte as
// device-tree strings end; a first record stops the read soon after the first blank line.
TEST_F(SysfsTreeTest, LinesAndFirstRecords) {
  write("sys/value", "Battery \t\r\nsecond line\n");
  write("sys/firmware/model", std::string("Board Rev 1\0", 12));
  std::string cpuinfo = "processor\t: 0\n\n";
  for (int cpu = 1; cpu < 64; ++cpu)
    cpuinfo += "processor\t: " + std::to_string(cpu) + "\nflags\t: " + std::string(200, 'f') + "\n\n";
  write("proc/cpuinfo", cpuinfo);
  SysfsTree tree(root);
  EXPECT_EQ(tree.readLine("sys/value"), "Battery");
  EXPECT_EQ(tree.readLine("sys/firmware/model"), "Board Rev 1");
  EXPECT_EQ(tree.readLine("sys/missing"), std::nullopt);
  auto first = tree.readFirstRecord("proc/cpuinfo");
  ASSERT_TRUE(first);
  EXPECT_TRUE(first->starts_with("processor\t: 0\n\n"));
  EXPECT_LT(first->size(), cpuinfo.size());
}

TEST_F(SysfsTreeTest, ListsDirectoriesSorted) {
  write("sys/class/power_supply/BAT1/type", "Battery\n");
  write("sys/class/power_supply/AC/type", "Mains\n");
  write("sys/class/power_supply/BAT0/type", "Battery\n");
  SysfsTree tree(root);
  EXPECT_EQ(tree.list("sys/class/power_supply"), (std::vector<std::string>{"AC", "BAT0", "BAT1"}));
  EXPECT_TRUE(tree.list("sys/class/missing").empty());
}

struct MACRow {
  const char* name;
  std::string text;
  bool valid;
};
class MACAddressTest : public ::testing::TestWithParam<MACRow> {};
// What a parse found, for the failure message of a row.
std::string describe(const std::optional<std::array<uint8_t, 6>>& mac) {
  if (!mac) return "nothing";
  std::string text;
  for (uint8_t octet : *mac) {
    char hex[4];
    std::snprintf(hex, sizeof hex, "%02x", octet);
    text += (text.empty() ? "" : ":") + std::string(hex);
  }
  return text;
}

TEST_P(MACAddressTest, Parses) {
  auto mac = parseMACAddress(GetParam().text);
  ASSERT_EQ(mac.has_value(), GetParam().valid) << "found " << describe(mac);
  if (mac) {
    EXPECT_EQ(*mac, (std::array<uint8_t, 6>{0x02, 0x1a, 0x2b, 0x3c, 0x4d, 0x5e}));
  }
}
INSTANTIATE_TEST_SUITE_P(Rows, MACAddressTest,
                         ::testing::Values(MACRow{"sysfs_form", "02:1a:2b:3c:4d:5e\n", true},
                                           MACRow{"upper_case", "02:1A:2B:3C:4D:5E", true},
                                           MACRow{"infiniband_length", "02:1a:2b:3c:4d:5e:6f:70", false},
                                           MACRow{"too_short", "02:1a:2b:3c:4d", false},
                                           MACRow{"wrong_separator", "02-1a-2b-3c-4d-5e", false},
                                           MACRow{"not_hex", "02:1a:2b:3c:4d:zz", false}),
                         RowName());

}  // namespace
}  // namespace tvx::os::linux_source
