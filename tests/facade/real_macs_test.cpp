// SPDX-License-Identifier: MIT
// The whole real Macs in ../shared/real-macs (read its README), each as a snapshot folder: the
// reports name its model with its marketing name, serial number, boot ROM date, primary MAC
// address, graphics adapters with their ports (Apple silicon's GPU with its display controllers)
// and the battery's health. What each dump holds is read from its text here, at run time, so that none of it is
// kept in the project; the tests skip where the folder is missing.
#include <gtest/gtest.h>
#include <tarvex/battery_report.h>
#include <tarvex/facade.h>
#include <tarvex/mac_address.h>
#include <tarvex/mac_models.h>
#include <tarvex/platform_report.h>
#include <tarvex/standard_output.h>
#include <tarvex/sysctl.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <optional>
#include <regex>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "foundation/dates.h"
#include "os/snapshot/snapshot_source.h"
#include "support/real_capture.h"
#include "support/scoped_source.h"

namespace {

namespace fs = std::filesystem;

// What the IOService dump says, found with no more than the eye would use on the text.
struct DumpFacts {
  std::optional<std::string> serial;      // "IOPlatformSerialNumber" of the platform expert
  std::optional<std::string> macAddress;  // "IOMACAddress" of en0's provider
  size_t framebufferPorts = 0;            // entries of the classes the graphics report walks
  size_t displayControllers = 0;          // Apple silicon's AppleCLCD entries
  bool accelerator = false;               // an AGXAccelerator entry, Apple silicon's GPU
  std::optional<int64_t> gpuCores;        // its "gpu-core-count"
  // The battery's "MaxCapacity", "AppleRawMaxCapacity" and "DesignCapacity", where it has one.
  std::optional<int64_t> maxCapacity, rawMaxCapacity, designCapacity;
};

std::vector<std::string> linesOf(const fs::path& file) {
  std::ifstream in(file, std::ios::binary);
  std::vector<std::string> lines;
  for (std::string line; std::getline(in, line);) lines.push_back(std::move(line));
  return lines;
}

// The boot ROM's "release-date" in the device-tree dump, as the day it names ("2015-09-04"): the
// ROMs write the year with two digits or four.
std::optional<std::string> releaseDayOf(const fs::path& deviceTree) {
  const std::regex date(R"re("release-date" = <"([0-9]{2})/([0-9]{2})/([0-9]{2}|[0-9]{4})">)re");
  for (const std::string& line : linesOf(deviceTree)) {
    std::smatch m;
    if (!std::regex_search(line, m, date)) continue;
    const std::string year = m[3].length() == 2 ? "20" + m[3].str() : m[3].str();
    return year + "-" + m[1].str() + "-" + m[2].str();
  }
  return std::nullopt;
}

DumpFacts factsOf(const fs::path& file) {
  const auto lines = linesOf(file);
  DumpFacts facts;
  const std::regex serial(R"re("IOPlatformSerialNumber" = "([^"]*)")re");
  const std::regex address(R"re("IOMACAddress" = <([0-9a-f]{12})>)re");
  const std::regex framebuffer(R"re(\+-o .*<class (AtiFbStub|IONDRVDevice|AppleIntelFramebuffer), id (0x[0-9a-f]+))re");
  const std::regex display(R"re(\+-o .*<class AppleCLCD[0-9]*, id (0x[0-9a-f]+))re");
  // A property of the entry itself is written with spaces around "="; within a dictionary without.
  const std::regex figure(R"re("(gpu-core-count|MaxCapacity|AppleRawMaxCapacity|DesignCapacity)" = ([0-9]+)$)re");
  std::set<std::string> framebufferIDs, displayIDs;  // an entry under several parents is printed under each
  size_t en0 = lines.size();
  for (size_t i = 0; i < lines.size(); ++i) {
    std::smatch m;
    if (!facts.serial && std::regex_search(lines[i], m, serial)) facts.serial = m[1];
    if (std::regex_search(lines[i], m, framebuffer)) framebufferIDs.insert(m[2]);
    if (std::regex_search(lines[i], m, display)) displayIDs.insert(m[1]);
    if (lines[i].find("<class AGXAccelerator") != std::string::npos) facts.accelerator = true;
    if (std::regex_search(lines[i], m, figure)) {
      const std::string key = m[1];
      auto& slot = key == "gpu-core-count"   ? facts.gpuCores
                   : key == "MaxCapacity"    ? facts.maxCapacity
                   : key == "DesignCapacity" ? facts.designCapacity
                                             : facts.rawMaxCapacity;
      if (!slot) slot = std::stoll(m[2]);
    }
    if (en0 == lines.size() && lines[i].find("+-o en0  <class ") != std::string::npos) en0 = i;
  }
  facts.framebufferPorts = framebufferIDs.size();
  facts.displayControllers = displayIDs.size();
  if (en0 == lines.size()) return facts;
  // The provider is the nearest entry line above en0 that is indented less; its properties run
  // to the next entry line.
  const size_t column = lines[en0].find("+-o");
  size_t provider = en0;
  while (provider > 0) {
    const size_t at = lines[--provider].find("+-o");
    if (at != std::string::npos && at < column) break;
  }
  for (size_t i = provider + 1; i < en0 && lines[i].find("+-o") == std::string::npos; ++i) {
    std::smatch m;
    if (std::regex_search(lines[i], m, address)) facts.macAddress = m[1];
  }
  return facts;
}

// Each folder is named by the Mac's model identifier.
class RealMacs : public ::testing::TestWithParam<const char*> {};

TEST_P(RealMacs, GiveModelSerialROMDateMACAndGraphics) {
  TARVEX_SKIP_WITHOUT_REAL_MACS();
  const std::string model = GetParam();
  const fs::path folder = tvx::testing::kRealMacsDir / model;
  // The text dumps alone: beside them the iMac has its registry explorer file, which a folder
  // would load instead (registry_explorer_real_mac_test.cpp compares the two).
  tvx::testing::TempTree dumps;
  for (const char* file : {"ioreg.txt", "devicetree.txt", "sysctl.txt"})
    if (fs::exists(folder / file)) dumps.copy(folder / file, file);
  auto loaded = tvx::os::snapshot::loadSnapshot(dumps.root());
  ASSERT_TRUE(loaded.ok()) << loaded.refusal().describe();
  const DumpFacts facts = factsOf(folder / "ioreg.txt");
  ASSERT_TRUE(facts.serial && facts.macAddress) << "the dump no longer shows what this test reads";
  tvx::testing::ScopedSource guard(*loaded);

  tvx::ErrorRef error;
  auto platform = TarvexPlatformReport::initWithMasterPort(0, &error);
  ASSERT_NE(platform, nullptr);
  EXPECT_EQ(platform->model(), model + '\0') << "the model is data that keeps its terminating zero";
  const auto marketing = macModelFromIdentifier(platform->model().value_or(""));
  EXPECT_TRUE(marketing && !marketing->name.empty()) << "no marketing name for " << model;
  EXPECT_EQ(platform->serial(), facts.serial);
  if (fs::exists(folder / "devicetree.txt")) {
    const auto day = releaseDayOf(folder / "devicetree.txt");
    ASSERT_TRUE(day) << "the device tree no longer shows the boot ROM's release date";
    ASSERT_TRUE(platform->romReleaseDate());
    EXPECT_EQ(tvx::iso8601LocalText(*platform->romReleaseDate()).substr(0, 10), *day);
  }
  // The Intel Macs' sysctl.txt, the iMac's without hw.model, which then comes from the registry.
  if (fs::exists(folder / "sysctl.txt")) {
    std::optional<std::string> identifier;
    EXPECT_TRUE(sysctlNSStringForKey("hw.model", identifier, nullptr));
    EXPECT_EQ(identifier, model);
  }

  std::ostringstream diagnostics;
  tvx::setStandardOutput(&diagnostics);
  EXPECT_EQ(tvx::macAddress(), facts.macAddress);
  tvx::setStandardOutput(nullptr);
  EXPECT_EQ(diagnostics.str(), "");

  // A battery that counts in percent is measured by its mAh full charge.
  if (facts.maxCapacity && facts.designCapacity) {
    auto battery = TarvexBatteryReport::initWithMasterPort(0, nullptr);
    ASSERT_NE(battery, nullptr);
    const bool percent = *facts.maxCapacity <= 100 && *facts.designCapacity > 100;
    EXPECT_EQ(battery->capacities().percentages, percent);
    const auto full = percent ? facts.rawMaxCapacity : facts.maxCapacity;
    ASSERT_TRUE(full);
    EXPECT_EQ(tvx::int64Of(battery->health()), 100 * *full / *facts.designCapacity);
  }

  tvx::Array graphics;
  EXPECT_TRUE(Tarvex::graphicsCreateReportOnDefaultPort(graphics, nullptr));
  // Apple silicon draws through display controllers (AppleCLCD2, no PCI device): its GPU is the
  // one record, the controllers its ports.
  if (facts.framebufferPorts == 0) {
    ASSERT_TRUE(facts.accelerator) << "the dump shows no graphics this test knows";
    ASSERT_EQ(graphics.size(), 1u);
    const tvx::Dictionary* gpu = graphics[0].asDictionary();
    const tvx::Value* ports = tvx::lookup(gpu, "ports");
    const tvx::Value* cores = tvx::lookup(gpu, "gpu-core-count");
    EXPECT_EQ(ports && ports->asNumber() ? ports->asNumber()->int64Value() : -1,
              static_cast<int64_t>(facts.displayControllers));
    EXPECT_EQ(cores && cores->asNumber() ? std::optional(cores->asNumber()->int64Value()) : std::nullopt,
              facts.gpuCores);
    return;
  }
  int64_t ports = 0;
  for (const tvx::Value& record : graphics) {
    const tvx::Dictionary* d = record.asDictionary();
    ASSERT_NE(d, nullptr);
    const tvx::Value* name = tvx::lookup(d, "model");
    EXPECT_TRUE(name && name->asString() && !name->asString()->empty());
    const tvx::Value* count = tvx::lookup(d, "ports");
    ASSERT_TRUE(count && count->asNumber());
    EXPECT_GE(count->asNumber()->int64Value(), 1);
    ports += count->asNumber()->int64Value();
  }
  EXPECT_EQ(ports, static_cast<int64_t>(facts.framebufferPorts));
}

// gtest names allow no comma: "MacPro5,1" runs as MacPro5_1.
INSTANTIATE_TEST_SUITE_P(Folders, RealMacs, ::testing::ValuesIn(tvx::testing::kRealMacs), [](const auto& row) {
  std::string name = row.param;
  std::replace(name.begin(), name.end(), ',', '_');
  return name;
});

}  // namespace
