// SPDX-License-Identifier: MIT
// The primary MAC address of Mac dumps whose en0 is no plain IOEthernetInterface: `ioreg -l` and
// `ioreg -a` name only an entry's own class, so the built-in class table has to know that Wi-Fi,
// AVB, Skywalk and driver interfaces are Ethernet interfaces, and an interface of a class nobody
// knows is one by its place: below an Ethernet controller, naming a BSD interface. The real Macs
// of ../shared/real-macs give the address their text dumps show.
#include <gtest/gtest.h>
#include <tarvex/mac_address.h>
#include <tarvex/standard_output.h>

#include <filesystem>
#include <fstream>
#include <optional>
#include <regex>
#include <sstream>
#include <string>
#include <vector>

#include "os/snapshot/snapshot_source.h"
#include "support/real_capture.h"
#include "support/scoped_source.h"
#include "support/temp_tree.h"

namespace {

// How the dumps below are made: the controller's class, en0's class, and whether en0 names its
// BSD interface.
struct Shape {
  std::string controller = "AcmeWLANController";
  std::string interface;
  bool bsdName = true;
};

// Root, a Wi-Fi controller with the address, and below it en0, as `ioreg -l` prints them (no
// class chains).
std::string textDump(const Shape& shape) {
  return "+-o Root  <class IORegistryEntry, id 0x100000100>\n"
         "  +-o AcmeWLAN  <class " +
         shape.controller +
         ", id 0x100000200>\n"
         "    | {\n"
         "    |   \"IOMACAddress\" = <021a2b3c4d5e>\n"
         "    | }\n"
         "    | \n"
         "    +-o en0  <class " +
         shape.interface +
         ", id 0x100000300>\n"
         "        {\n" +
         (shape.bsdName ? "          \"BSD Name\" = \"en0\"\n" : "") +
         "          \"IOPrimaryInterface\" = Yes\n"
         "        }\n";
}

// The same as `ioreg -a` writes it (the IDs are 0x100000100, 0x100000200 and 0x100000300).
std::string plistDump(const Shape& shape) {
  return R"(<?xml version="1.0" encoding="UTF-8"?><plist version="1.0"><dict>
    <key>IORegistryEntryName</key><string>Root</string><key>IOObjectClass</key><string>IORegistryEntry</string>
    <key>IORegistryEntryID</key><integer>4294967552</integer>
    <key>IORegistryEntryChildren</key><array><dict>
      <key>IORegistryEntryName</key><string>AcmeWLAN</string>
      <key>IOObjectClass</key><string>)" +
         shape.controller + R"(</string>
      <key>IORegistryEntryID</key><integer>4294967808</integer>
      <key>IOMACAddress</key><data>AhorPE1e</data>
      <key>IORegistryEntryChildren</key><array><dict>
        <key>IORegistryEntryName</key><string>en0</string><key>IOObjectClass</key><string>)" +
         shape.interface + R"(</string>
        <key>IORegistryEntryID</key><integer>4294968064</integer>)" +
         (shape.bsdName ? "<key>BSD Name</key><string>en0</string>" : "") + R"(<key>IOPrimaryInterface</key><true/>
      </dict></array>
    </dict></array></dict></plist>)";
}

TEST(MacAddressSnapshot, En0OfEveryModernClassIsFoundThroughTheClassTable) {
  struct Row {
    const char* name;
    Shape shape;
    std::optional<std::string> address;
  };
  const Row rows[] = {
      {"Wi-Fi, Intel and Apple silicon", {.interface = "IO80211Interface"}, "021a2b3c4d5e"},
      {"Ethernet of Intel desktops", {.interface = "IOEthernetAVBInterface"}, "021a2b3c4d5e"},
      {"newer macOS", {.interface = "IOSkywalkLegacyEthernetInterface"}, "021a2b3c4d5e"},
      {"a driver's own class", {.interface = "AirportItlwmInterface"}, "021a2b3c4d5e"},
      {"plain Ethernet", {.interface = "IOEthernetInterface"}, "021a2b3c4d5e"},
      // Broadcom's Wi-Fi interfaces of 2010 to 2015, which the registry explorer files place.
      {"Broadcom 4331", {.interface = "AirPort_Brcm4331_Interface"}, "021a2b3c4d5e"},
      {"Broadcom 4360", {.interface = "AirPort_Brcm4360_Interface"}, "021a2b3c4d5e"},
      // Known to nobody, but attached to an Ethernet controller and naming a BSD interface.
      {"unknown below a Wi-Fi controller", {"IO80211Controller", "AcmeWiFiInterface"}, "021a2b3c4d5e"},
      {"unknown below a Broadcom controller", {"AirPort_Brcm4360", "AcmeWiFiInterface"}, "021a2b3c4d5e"},
      {"unknown below an unknown controller", {.interface = "AcmeUnknownInterface"}, std::nullopt},
      {"unknown without a BSD name", {"IO80211Controller", "AcmeWiFiInterface", false}, std::nullopt},
      // A known class stays what it is, whatever its place.
      {"a known service below a controller", {"IO80211Controller", "IOUserClient"}, std::nullopt},
  };
  for (const Row& row : rows) {
    for (const bool plist : {false, true}) {
      SCOPED_TRACE(std::string(row.name) + (plist ? " in ioreg.plist" : " in ioreg.txt"));
      tvx::testing::TempTree folder;
      if (plist)
        folder.write("ioreg.plist", plistDump(row.shape));
      else
        folder.write("ioreg.txt", textDump(row.shape));
      auto source = tvx::os::snapshot::loadSnapshot(folder.root());
      ASSERT_TRUE(source.ok()) << source.refusal().describe();
      tvx::testing::ScopedSource guard(*source);
      std::ostringstream lines;
      tvx::setStandardOutput(&lines);
      EXPECT_EQ(tvx::macAddress(), row.address);
      tvx::setStandardOutput(nullptr);
      EXPECT_EQ(lines.str().empty(), row.address.has_value()) << lines.str();
    }
  }
}

// What capture-mac saves: the plist, which names only en0's own class, and beside it the text of
// `ioreg -l -i`, whose chain (root class first) places a class that no table knows.
TEST(MacAddressSnapshot, ADriverClassIsPlacedByTheChainOfTheTextBesideThePlist) {
  const std::string plist = plistDump({.interface = "AcmeWiFiInterface"});
  const std::string chains =
      "+-o Root  <class IORegistryEntry, id 0x100000100>\n"
      "  +-o AcmeWLAN  <class IORegistryEntry:IOService:AcmeWLANController, id 0x100000200>\n"
      "    +-o en0  <class IORegistryEntry:IOService:IONetworkInterface:IOEthernetInterface:IO80211Interface:"
      "AcmeWiFiInterface, id 0x100000300>\n";
  struct Row {
    const char* name;
    tvx::testing::TempTree::Files files;
    std::optional<std::string> address;
  } rows[] = {
      {"the plist alone", {{"ioreg.plist", plist}}, std::nullopt},
      {"the plist and the -i text", {{"ioreg.plist", plist}, {"ioreg.txt", chains}}, "021a2b3c4d5e"},
  };
  for (const Row& row : rows) {
    tvx::testing::TempTree folder(row.files);
    auto source = tvx::os::snapshot::loadSnapshot(folder.root());
    ASSERT_TRUE(source.ok()) << row.name << ": " << source.refusal().describe();
    tvx::testing::ScopedSource guard(*source);
    std::ostringstream lines;
    tvx::setStandardOutput(&lines);
    EXPECT_EQ(tvx::macAddress(), row.address) << row.name;
    tvx::setStandardOutput(nullptr);
  }
}

// The address the eye reads in an IOService text dump: the entry whose "IOPrimaryInterface" is
// Yes, its provider (the nearest entry line above it indented less), and that provider's
// "IOMACAddress". Absent where the dump shows none as hexadecimal (a publisher's mask).
std::optional<std::string> primaryAddressOf(const std::filesystem::path& dump) {
  std::ifstream in(dump, std::ios::binary);
  std::vector<std::string> lines;
  for (std::string line; std::getline(in, line);) lines.push_back(std::move(line));
  auto entryAbove = [&](size_t from, size_t column) {
    while (from-- > 0)
      if (const size_t at = lines[from].find("+-o"); at != std::string::npos && at < column) return from;
    return lines.size();
  };
  size_t primary = 0;
  while (primary < lines.size() && lines[primary].find("\"IOPrimaryInterface\" = Yes") == std::string::npos) ++primary;
  const size_t interface = entryAbove(primary, std::string::npos);
  if (interface == lines.size()) return std::nullopt;
  const size_t provider = entryAbove(interface, lines[interface].find("+-o"));
  const std::regex address(R"re("IOMACAddress" = <([0-9a-f]{12})>)re");
  for (size_t i = provider + 1; i < interface && lines[i].find("+-o") == std::string::npos; ++i) {
    std::smatch m;
    if (std::regex_search(lines[i], m, address)) return m.str(1);
  }
  return std::nullopt;
}

// Each real Mac's IOService text dump, read alone: it names only each entry's own class.
TEST(MacAddressSnapshot, EveryRealMacsTextDumpGivesItsPrimaryAddress) {
  TARVEX_SKIP_WITHOUT_REAL_MACS();
  size_t checked = 0;
  for (const auto& folder : std::filesystem::directory_iterator(tvx::testing::kRealMacsDir)) {
    const auto dump = folder.path() / "ioreg.txt";
    if (!std::filesystem::exists(dump)) continue;
    const auto expected = primaryAddressOf(dump);
    if (!expected) continue;  // masked or without a primary interface: nothing the eye can check
    SCOPED_TRACE(folder.path().filename().string());
    tvx::testing::TempTree snapshot;
    snapshot.copy(dump, "ioreg.txt");
    auto source = tvx::os::snapshot::loadSnapshot(snapshot.root());
    ASSERT_TRUE(source.ok()) << source.refusal().describe();
    tvx::testing::ScopedSource guard(*source);
    std::ostringstream lines;
    tvx::setStandardOutput(&lines);
    EXPECT_EQ(tvx::macAddress(), expected);
    tvx::setStandardOutput(nullptr);
    ++checked;
  }
  if (checked == 0) GTEST_SKIP() << "no real Mac's text dump shows its primary address";
}

}  // namespace
