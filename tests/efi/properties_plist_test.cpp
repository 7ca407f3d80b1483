// SPDX-License-Identifier: MIT
// Device properties in the boot loader's plist and in the community converter's: what `tarvex efi
// decode --plist` writes reads back to the same devices and, through `efi build --plist`, to the
// same string byte for byte; the converter's plist of a real Mac Pro's firmware string names the
// devices and properties that decoding the string itself gives.
#include <gtest/gtest.h>
#include <tarvex/efi.h>
#include <tarvex/efi_layout.h>
#include <tarvex/efi_plist.h>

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
  std::string problem;
  auto read = tvx::efi::devicesFromPlist(plist, &problem);
  if (!read) ADD_FAILURE() << problem;
  return read.value_or(Devices{});
}

TEST(EfiPlist, TheConvertersPlistOfARealMacNamesWhatItsStringHolds) {
  const fs::path mac = fs::path(TARVEX_REAL_MACS_DIR) / "MacPro5,1";
  if (!fs::exists(mac / "device-properties.hex")) GTEST_SKIP() << mac << " is absent (the shared real Macs)";
  std::string hex = fileText(mac / "device-properties.hex");
  const auto decoded = efiObject::decodeString(hex);
  ASSERT_TRUE(decoded.ok()) << decoded.error->message();
  EXPECT_EQ(contentsOf(devicesOf(fileText(mac / "device-properties.plist"))), contentsOf(decoded.devices));

  // Through the boot loader's form and back, in the string's own order: the same bytes.
  const Devices again = devicesOf(tvx::efi::devicePropertiesPlist(decoded.devices));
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
    std::string problem;
    EXPECT_FALSE(tvx::efi::devicesFromPlist(r.plist, &problem)) << r.plist;
    EXPECT_EQ(problem, r.problem);
  }
}

// A plist is read by the library's checked reader: one nested deeper than its plist reader can
// follow is refused at the tag where the depth runs over (the 1024th array inside the top
// dictionary), not handed on to exhaust the stack.
std::string deepXml(size_t depth) {
  std::string text = "<plist><dict><key>PciRoot(0x0)</key>";
  for (size_t i = 0; i < depth; ++i) text += "<array>";
  for (size_t i = 0; i < depth; ++i) text += "</array>";
  return text + "</dict></plist>";
}

TEST(EfiPlist, RefusesNestingTooDeepToRead) {
  const std::string xml = deepXml(200000);
  std::string problem;
  EXPECT_FALSE(tvx::efi::devicesFromPlist(xml, &problem));
  EXPECT_EQ(problem, "offset " + std::to_string(xml.find("<array>") + 1023 * 7) + ": nested more than 1024 deep");
  // Within the bound the same shape reaches the devices, whose properties are no dictionary.
  EXPECT_FALSE(tvx::efi::devicesFromPlist(deepXml(1000), &problem));
  EXPECT_EQ(problem, "\"PciRoot(0x0)\": its properties are no dictionary");
}

}  // namespace
