// SPDX-License-Identifier: MIT
// Device properties in the boot loader's plist and in the community converter's: what `tarvex efi
// decode --plist` writes reads back to the same devices and, through `efi build --plist`, to the
// same string byte for byte; the converter's plist of a real Mac Pro's firmware string names the
// devices and properties that decoding the string itself gives. Compiled from the tool's source.
#include "efi_plist.h"

#include <gtest/gtest.h>
#include <tarvex/efi.h>
#include <tarvex/efi_layout.h>

#include <filesystem>
#include <fstream>
#include <map>
#include <sstream>
#include <string>

namespace {

namespace fs = std::filesystem;
using Devices = std::vector<tvx::efi::Device>;
// Path text -> property name -> value bytes: the devices without their order.
using Contents = std::map<std::string, std::map<std::string, std::vector<uint8_t>>>;

Contents contentsOf(const Devices& devices) {
  Contents out;
  for (const auto& d : devices)
    for (const auto& p : d.properties) out[tvx::efi::pathText(d.path)][p.name] = p.value;
  return out;
}

std::string fileText(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream text;
  text << in.rdbuf();
  return text.str();
}

Devices devicesOf(std::string_view plist) {
  auto read = tarvex_cli::devicesFromPlist(plist);
  if (auto* problem = std::get_if<std::string>(&read)) ADD_FAILURE() << *problem;
  return std::holds_alternative<Devices>(read) ? std::get<Devices>(read) : Devices{};
}

TEST(EfiPlist, TheConvertersPlistOfARealMacNamesWhatItsStringHolds) {
  const fs::path mac = fs::path(TARVEX_REAL_MACS_DIR) / "MacPro5,1";
  if (!fs::exists(mac / "device-properties.hex")) GTEST_SKIP() << mac << " is absent (the shared real Macs)";
  std::string hex = fileText(mac / "device-properties.hex");
  const auto decoded = efiObject::decodeString(hex);
  ASSERT_TRUE(decoded.ok()) << decoded.error->message();
  EXPECT_EQ(contentsOf(devicesOf(fileText(mac / "device-properties.plist"))), contentsOf(decoded.devices));

  // Through the boot loader's form and back, in the string's own order: the same bytes.
  const Devices again = devicesOf(tarvex_cli::devicePropertiesPlist(decoded.devices));
  EXPECT_EQ(again, decoded.devices);
  std::erase_if(hex, [](char c) { return c == '\n' || c == '\r' || c == ' '; });
  EXPECT_EQ(tvx::efi::stringWithDevices(again), hex);
}

// The converter's bare form with texts and integers, and the boot loader's form, give the same bytes.
TEST(EfiPlist, ReadsBothFormsAndEveryValueKind) {
  const std::string bare = R"(<?xml version="1.0" encoding="UTF-8"?>
<plist version="1.0"><dict>
  <key>PciRoot(0x0)/Pci(0x2,0x0)</key>
  <dict><key>name</key><string>display</string><key>id</key><integer>358</integer>
        <key>big</key><integer>4294967296</integer><key>raw</key><data>AQI=</data></dict>
</dict></plist>)";
  const std::string loader = R"(<?xml version="1.0" encoding="UTF-8"?>
<plist version="1.0"><dict><key>DeviceProperties</key><dict><key>Add</key><dict>
  <key>PciRoot(0x0)/Pci(0x2,0x0)</key>
  <dict><key>name</key><data>ZGlzcGxheQ==</data><key>id</key><data>ZgEAAA==</data>
        <key>big</key><data>AAAAAAEAAAA=</data><key>raw</key><data>AQI=</data></dict>
</dict></dict></dict></plist>)";
  const Devices expected{{*tvx::efi::pathFromText("PciRoot(0x0)/Pci(0x2,0x0)"),
                          {{"name", {'d', 'i', 's', 'p', 'l', 'a', 'y'}},
                           {"id", {0x66, 0x01, 0, 0}},
                           {"big", {0, 0, 0, 0, 1, 0, 0, 0}},
                           {"raw", {1, 2}}}}};
  EXPECT_EQ(devicesOf(bare), expected);
  EXPECT_EQ(devicesOf(loader), expected);
}

TEST(EfiPlist, RefusesWhatNamesNoDeviceOrValue) {
  struct Row {
    const char* plist;
    const char* problem;
  };
  const Row rows[] = {
      {"not a plist", "no plist dictionary"},
      {"<plist><dict><key>Pci(0x2,0x0)/</key><dict/></dict></plist>", "\"Pci(0x2,0x0)/\": \"\" is no Name(...) node"},
      {"<plist><dict><key>PciRoot(0x0)</key><string>x</string></dict></plist>",
       "\"PciRoot(0x0)\": its properties are no dictionary"},
      {"<plist><dict><key>PciRoot(0x0)</key><dict><key>on</key><true/></dict></dict></plist>",
       "\"PciRoot(0x0)\" property \"on\" is no <data>, <string> or <integer>"},
  };
  for (const auto& r : rows) {
    auto read = tarvex_cli::devicesFromPlist(r.plist);
    ASSERT_TRUE(std::holds_alternative<std::string>(read)) << r.plist;
    EXPECT_EQ(std::get<std::string>(read), r.problem);
  }
}

}  // namespace
