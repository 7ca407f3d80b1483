// SPDX-License-Identifier: MIT
// The PCI devices and the boot ROM of every real Mac in ../shared/real-macs, read from its text
// dumps alone and from its registry explorer file alone: each PCI function has a place of its own
// (also where the system wrote no "pcidebug" and only "reg" says where it sits), and the boot ROM
// is the device tree's one rom node whatever its unit address. What each dump holds is read from its text here, at run
// time; the test skips where the folder is missing.
#include <gtest/gtest.h>
#include <tarvex/pci.h>
#include <tarvex/platform_report.h>

#include <filesystem>
#include <fstream>
#include <regex>
#include <set>
#include <string>

#include "os/snapshot/snapshot_source.h"
#include "support/real_capture.h"
#include "support/scoped_source.h"
#include "support/temp_tree.h"

namespace {

namespace fs = std::filesystem;

// The "version" of the rom node of a device-tree dump, as the eye reads it.
std::optional<std::string> romVersionOf(const fs::path& deviceTree) {
  std::ifstream in(deviceTree, std::ios::binary);
  const std::regex rom(R"(\+-o rom@[0-9a-f]+  <class)");
  const std::regex version(R"re("version" = <"([^"]*)">)re");
  bool inRom = false;
  for (std::string line; std::getline(in, line);) {
    if (line.find("+-o ") != std::string::npos) inRom = std::regex_search(line, rom);
    std::smatch m;
    if (inRom && std::regex_search(line, m, version)) return m.str(1);
  }
  return std::nullopt;
}

void expectAPlaceForEachFunction() {
  std::set<std::string> places;
  const auto devices = pciDevice::readIDs(std::nullopt);
  EXPECT_FALSE(devices.empty());
  for (const auto& device : devices)
    EXPECT_TRUE(places.insert(device->slotText()).second) << device->slotText() << " twice";
}

TEST(PciRealMacs, EveryExplorerFileGivesEachFunctionAPlaceOfItsOwn) {
  TARVEX_SKIP_WITHOUT_REAL_MACS();
  size_t checked = 0;
  for (const auto& file : fs::recursive_directory_iterator(tvx::testing::kRealMacsDir)) {
    if (file.path().extension() != ".ioreg") continue;
    SCOPED_TRACE(file.path().string());
    auto source = tvx::os::snapshot::loadSnapshot(file.path());
    ASSERT_TRUE(source.ok()) << source.refusal().describe();
    tvx::testing::ScopedSource guard(*source);
    expectAPlaceForEachFunction();
    ++checked;
  }
  if (checked == 0) GTEST_SKIP() << "no registry explorer file in " << tvx::testing::kRealMacsDir;
}

TEST(PciRealMacs, EveryFunctionHasAPlaceOfItsOwnAndTheBootROMIsRead) {
  TARVEX_SKIP_WITHOUT_REAL_MACS();
  size_t checked = 0;
  for (const auto& folder : fs::directory_iterator(tvx::testing::kRealMacsDir)) {
    if (!fs::exists(folder.path() / "ioreg.txt")) continue;
    SCOPED_TRACE(folder.path().filename().string());
    tvx::testing::TempTree dumps;
    for (const char* file : {"ioreg.txt", "devicetree.txt"})
      if (fs::exists(folder.path() / file)) dumps.copy(folder.path() / file, file);
    auto source = tvx::os::snapshot::loadSnapshot(dumps.root());
    ASSERT_TRUE(source.ok()) << source.refusal().describe();
    tvx::testing::ScopedSource guard(*source);
    ++checked;

    expectAPlaceForEachFunction();

    if (!fs::exists(folder.path() / "devicetree.txt")) continue;
    const auto version = romVersionOf(folder.path() / "devicetree.txt");
    if (!version) continue;  // a publisher's mask
    auto platform = TarvexPlatformReport::initWithMasterPort(0, nullptr);
    ASSERT_NE(platform, nullptr);
    ASSERT_TRUE(platform->romVersion());
    EXPECT_EQ(platform->romVersion()->substr(0, version->size()), *version);
  }
  if (checked == 0) GTEST_SKIP() << "no text dump in " << tvx::testing::kRealMacsDir;
}

}  // namespace
