// SPDX-License-Identifier: MIT
// The primary MAC address of Mac dumps whose en0 is no plain IOEthernetInterface: `ioreg -l` and
// `ioreg -a` name only an entry's own class, so the built-in class table has to know that Wi-Fi,
// AVB, Skywalk and driver interfaces are Ethernet interfaces.
#include <gtest/gtest.h>
#include <tarvex/mac_address.h>
#include <tarvex/standard_output.h>

#include <optional>
#include <sstream>
#include <string>

#include "os/snapshot/snapshot_source.h"
#include "support/scoped_source.h"
#include "support/temp_tree.h"

namespace {

// Root, a Wi-Fi controller with the address, and below it en0 of the class, as `ioreg -l` prints
// them (no class chains).
std::string textDump(const std::string& interfaceClass) {
  return "+-o Root  <class IORegistryEntry, id 0x100000100>\n"
         "  +-o AcmeWLAN  <class AcmeWLANController, id 0x100000200>\n"
         "    | {\n"
         "    |   \"IOMACAddress\" = <021a2b3c4d5e>\n"
         "    | }\n"
         "    | \n"
         "    +-o en0  <class " +
         interfaceClass +
         ", id 0x100000300>\n"
         "        {\n"
         "          \"BSD Name\" = \"en0\"\n"
         "          \"IOPrimaryInterface\" = Yes\n"
         "        }\n";
}

// The same as `ioreg -a` writes it (the IDs are 0x100000100, 0x100000200 and 0x100000300).
std::string plistDump(const std::string& interfaceClass) {
  return R"(<?xml version="1.0" encoding="UTF-8"?><plist version="1.0"><dict>
    <key>IORegistryEntryName</key><string>Root</string><key>IOObjectClass</key><string>IORegistryEntry</string>
    <key>IORegistryEntryID</key><integer>4294967552</integer>
    <key>IORegistryEntryChildren</key><array><dict>
      <key>IORegistryEntryName</key><string>AcmeWLAN</string>
      <key>IOObjectClass</key><string>AcmeWLANController</string>
      <key>IORegistryEntryID</key><integer>4294967808</integer>
      <key>IOMACAddress</key><data>AhorPE1e</data>
      <key>IORegistryEntryChildren</key><array><dict>
        <key>IORegistryEntryName</key><string>en0</string><key>IOObjectClass</key><string>)" +
         interfaceClass + R"(</string>
        <key>IORegistryEntryID</key><integer>4294968064</integer>
        <key>BSD Name</key><string>en0</string><key>IOPrimaryInterface</key><true/>
      </dict></array>
    </dict></array></dict></plist>)";
}

TEST(MacAddressSnapshot, En0OfEveryModernClassIsFoundThroughTheClassTable) {
  struct Row {
    const char* interfaceClass;
    std::optional<std::string> address;
  };
  const Row rows[] = {
      {"IO80211Interface", "021a2b3c4d5e"},                  // Wi-Fi, Intel and Apple Silicon
      {"IOEthernetAVBInterface", "021a2b3c4d5e"},            // Ethernet of Intel desktops
      {"IOSkywalkLegacyEthernetInterface", "021a2b3c4d5e"},  // newer macOS
      {"AirportItlwmInterface", "021a2b3c4d5e"},             // a driver's own class
      {"IOEthernetInterface", "021a2b3c4d5e"},
      {"AcmeUnknownInterface", std::nullopt},  // known to nobody: a plain service
  };
  for (const Row& row : rows) {
    for (const bool plist : {false, true}) {
      SCOPED_TRACE(std::string(row.interfaceClass) + (plist ? " in ioreg.plist" : " in ioreg.txt"));
      tvx::testing::TempTree folder;
      if (plist)
        folder.write("ioreg.plist", plistDump(row.interfaceClass));
      else
        folder.write("ioreg.txt", textDump(row.interfaceClass));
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
  const std::string plist = plistDump("AcmeWiFiInterface");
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

}  // namespace
