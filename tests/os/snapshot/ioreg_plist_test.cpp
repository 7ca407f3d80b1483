// SPDX-License-Identifier: MIT
// The `ioreg -a` plist loader: both plist forms, entry keys, value kinds, and refused input.
#include "os/snapshot/ioreg_plist.h"

#include <gtest/gtest.h>
#include <plist/plist.h>

#include <algorithm>
#include <cstdlib>

#include "os/registry_tree.h"

namespace tvx::os::snapshot {
namespace {

constexpr std::string_view kXml = R"(<?xml version="1.0" encoding="UTF-8"?>
<!DOCTYPE plist PUBLIC "-//Apple//DTD PLIST 1.0//EN" "http://www.apple.com/DTDs/PropertyList-1.0.dtd">
<plist version="1.0">
<dict>
  <key>IORegistryEntryName</key><string>Root</string>
  <key>IORegistryEntryID</key><integer>4294967552</integer>
  <key>IOObjectClass</key><string>IORegistryEntry</string>
  <key>IOObjectRetainCount</key><integer>12</integer>
  <key>IOKitBuildVersion</key><string>Darwin</string>
  <key>IORegistryEntryChildren</key>
  <array>
    <dict>
      <key>IORegistryEntryName</key><string>AppleSmartBattery</string>
      <key>IORegistryEntryID</key><integer>4294968336</integer>
      <key>IOObjectClass</key><string>AppleSmartBattery</string>
      <key>Amperage</key><integer>18446744073709550112</integer>
      <key>Voltage</key><integer>12000</integer>
      <key>Big</key><integer>8589934592</integer>
      <key>Ratio</key><real>0.5</real>
      <key>BatteryInstalled</key><true/>
      <key>Serial</key><data>QUJD</data>
      <key>CellVoltage</key><array><integer>4000</integer><integer>4001</integer></array>
      <key>Info</key><dict><key>Flags</key><integer>4</integer></dict>
      <key>When</key><date>2001-01-02T00:00:00Z</date>
    </dict>
    <dict>
      <key>IORegistryEntryName</key><string>PCI0</string>
      <key>IORegistryEntryLocation</key><string>0</string>
      <key>IOObjectClass</key><string>IOACPIPlatformDevice</string>
      <key>IORegistryEntryChildren</key><array/>
    </dict>
  </array>
</dict>
</plist>
)";

const ParsedTree& treeOf(const Result<ParsedTree>& r) {
  static const ParsedTree none;
  if (!r.ok()) {
    ADD_FAILURE() << r.refusal().describe();
    return none;
  }
  return *r;
}

void expectXmlTree(const ParsedTree& t) {
  ASSERT_EQ(t.entries.size(), 3u);
  EXPECT_EQ(t.tops, std::vector<size_t>{0});
  EXPECT_EQ(t.entries[0].name, "Root");
  EXPECT_EQ(t.entries[0].entryID, 0x100000100u);
  EXPECT_EQ(t.entries[0].properties.count("IOObjectRetainCount"), 0u) << "ioreg's own keys are not properties";
  EXPECT_EQ(t.entries[0].properties.count("IORegistryEntryChildren"), 0u);
  EXPECT_EQ(t.entries[0].children, (std::vector<size_t>{1, 2}));
  const Dictionary& p = t.entries[1].properties;
  EXPECT_EQ(p.at("Amperage"), Value(Number::sint64(-1504)));
  EXPECT_EQ(p.at("Voltage").asNumber()->kind(), Number::Kind::SInt32);
  EXPECT_EQ(p.at("Big").asNumber()->kind(), Number::Kind::SInt64);
  EXPECT_EQ(p.at("Ratio"), Value(Number::float64(0.5)));
  EXPECT_EQ(p.at("BatteryInstalled"), Value(true));
  EXPECT_EQ(p.at("Serial"), Value(Data::fromText("ABC")));
  EXPECT_EQ(p.at("CellVoltage"), Value(Array{Number::sint32(4000), Number::sint32(4001)}));
  EXPECT_EQ(p.at("Info"), Value(Dictionary{{"Flags", Number::sint32(4)}}));
  EXPECT_EQ(p.at("When"), Value(Date{978307200.0 + 86400.0}));
  EXPECT_EQ(t.entries[2].location, "0");
  EXPECT_FALSE(t.entries[2].entryID);
}

TEST(IoregPlistTest, ReadsXmlEntriesAndValueKinds) { expectXmlTree(treeOf(parseIoregPlist(kXml))); }

TEST(IoregPlistTest, ReadsTheBinaryFormOfTheSameDump) {
  plist_t node = nullptr;
  plist_from_xml(kXml.data(), static_cast<uint32_t>(kXml.size()), &node);
  ASSERT_TRUE(node);
  char* bin = nullptr;
  uint32_t length = 0;
  plist_to_bin(node, &bin, &length);
  plist_free(node);
  std::string bytes(bin, length);
  std::free(bin);
  expectXmlTree(treeOf(parseIoregPlist(bytes)));
}

TEST(IoregPlistTest, ReadsAnArrayOfSubtrees) {
  auto r = parseIoregPlist(R"(<plist version="1.0"><array>
    <dict><key>IORegistryEntryName</key><string>A</string><key>IOObjectClass</key><string>AppleSMC</string></dict>
    <dict><key>IORegistryEntryName</key><string>B</string><key>IOObjectClass</key><string>AppleSMC</string></dict>
    </array></plist>)");
  EXPECT_EQ(treeOf(r).tops, (std::vector<size_t>{0, 1}));
}

std::string bplist(const std::vector<std::vector<uint8_t>>& objects, uint8_t refSize, uint64_t top = 0) {
  std::string b = "bplist00";
  std::vector<uint64_t> offsets;
  for (const auto& o : objects) {
    offsets.push_back(b.size());
    b.append(o.begin(), o.end());
  }
  uint64_t table = b.size();
  uint8_t offsetSize = 4;
  for (uint64_t off : offsets)
    for (int i = offsetSize - 1; i >= 0; --i) b.push_back(static_cast<char>(off >> (8 * i)));
  std::string trailer(6, '\0');
  trailer.push_back(static_cast<char>(offsetSize));
  trailer.push_back(static_cast<char>(refSize));
  for (uint64_t v : {uint64_t{objects.size()}, top, table})
    for (int i = 7; i >= 0; --i) trailer.push_back(static_cast<char>(v >> (8 * i)));
  return b + trailer;
}

// Refused input names the byte offset, and deep or looping nesting never reaches libplist.
TEST(IoregPlistTest, RefusesMalformedPlistsNamingTheOffset) {
  std::string truncated(kXml.substr(0, kXml.size() / 2));
  std::string deepXml = "<plist>" + std::string("<array>");
  for (int i = 0; i < 5000; ++i) deepXml += "<array>";
  for (int i = 0; i < 5001; ++i) deepXml += "</array>";
  deepXml += "</plist>";
  // libplist opens `<array >` and `<dict x="1">` as it opens `<array>` and `<dict>`: nested deep
  // enough, they would exhaust its stack.
  std::string deepSpacedXml = "<plist>";
  for (int i = 0; i < 5000; ++i) deepSpacedXml += i % 2 ? "<dict x=\"1\">" : "<array >";
  deepSpacedXml += "</plist>";

  std::vector<std::vector<uint8_t>> chain;
  for (uint16_t i = 0; i < 3000; ++i)
    chain.push_back({0xA1, static_cast<uint8_t>((i + 1) >> 8), static_cast<uint8_t>(i + 1)});
  chain.push_back({0x08});
  // Each array holds the next one twice: 2^40 copies once libplist has copied out shared objects.
  std::vector<std::vector<uint8_t>> doubling;
  for (uint8_t i = 0; i < 40; ++i) doubling.push_back({0xA2, static_cast<uint8_t>(i + 1), static_cast<uint8_t>(i + 1)});
  doubling.push_back({0x08});

  struct Row {
    const char* name;
    std::string bytes;
    const char* expected;
  } rows[] = {
      {"truncated XML", truncated, "truncated"},
      {"mismatched XML", "<plist><dict></array></plist>", "offset 13"},
      {"XML nested too deep", deepXml, "nested more than"},
      {"XML nested too deep in tags with blanks and attributes", deepSpacedXml, "nested more than"},
      {"XML closing tag with a blank that closes nothing open", "<plist><dict></array ></plist>", "offset 13"},
      {"binary loop", bplist({{0xA1, 0x00}}, 1), "loop"},
      {"binary nested too deep", bplist(chain, 2), "nested more than"},
      {"binary shared objects doubling", bplist(doubling, 1), "expand to more than 8 times"},
      {"binary truncated", bplist({{0xA1, 0x00}}, 1).substr(0, 20), "truncated"},
      {"binary reference out of range", bplist({{0xA1, 0x05}}, 1), "does not exist"},
      {"binary dictionary key not a string", bplist({{0xD1, 0x01, 0x01}, {0x10, 0x07}}, 1), "malformed object"},
      {"binary dictionary key with a zero", bplist({{0xD1, 0x01, 0x01}, {0x52, 'a', 0x00}}, 1), "malformed object"},
      {"XML key with a zero character", "<plist><dict><key>a&#x0;b</key><true/></dict></plist>", "zero character"},
      {"not an entry", "<plist><array><string>x</string></array></plist>", "not a dictionary"},
      {"entry without class", "<plist><dict><key>IORegistryEntryName</key><string>x</string></dict></plist>",
       "IOObjectClass missing"},
      {"not an integer", "<plist><dict><key>a</key><integer>zz</integer></dict></plist>",
       "offset 34: not the text of a <integer>"},
      {"unclosed string", "<plist><dict><key>a</key><string>zz</dict></plist>", "offset 25: truncated: a <string>"},
      {"garbage XML", "<plist><dict><key>a</key><frobnicate/></dict></plist>", "XML property list"},
  };
  for (const auto& row : rows) {
    auto r = parseIoregPlist(row.bytes);
    ASSERT_FALSE(r.ok()) << row.name;
    EXPECT_NE(r.refusal().describe().find(row.expected), std::string::npos)
        << row.name << ": " << r.refusal().describe();
  }
}

// Objects that each refer twice to the one below them: `levels` arrays over one text of
// `textBytes` bytes, which a reader copying every reference expands to 2^levels copies.
std::string sharedReferenceLadder(uint8_t levels, size_t textBytes) {
  std::vector<std::vector<uint8_t>> objects;
  for (uint8_t i = 0; i < levels; ++i)
    objects.push_back({0xA2, static_cast<uint8_t>(i + 1), static_cast<uint8_t>(i + 1)});
  std::vector<uint8_t> text{0x5F, 0x11, static_cast<uint8_t>(textBytes >> 8), static_cast<uint8_t>(textBytes)};
  text.resize(text.size() + textBytes, 'a');
  objects.push_back(text);
  return bplist(objects, 1);
}

// An ASCII string object; from 15 characters on, the length follows the marker as an integer.
std::vector<uint8_t> asciiObject(std::string_view text) {
  std::vector<uint8_t> o = text.size() < 15 ? std::vector<uint8_t>{static_cast<uint8_t>(0x50 | text.size())}
                                            : std::vector<uint8_t>{0x5F, 0x10, static_cast<uint8_t>(text.size())};
  o.resize(o.size() + text.size());
  std::copy(text.begin(), text.end(), o.end() - static_cast<std::ptrdiff_t>(text.size()));
  return o;
}

// libplist copies a shared object at every reference, so the expansion of a binary plist is
// bounded by its size before libplist sees it: a "billion laughs" of a few hundred bytes is
// refused naming the object, while the sharing that real writers do (one text for many values)
// is read.
TEST(IoregPlistTest, BoundsWhatSharedReferencesExpandTo) {
  // Each is refused at the first array whose copies pass the bound, by objects or by text bytes.
  struct Row {
    const char* name;
    std::string bytes;
    size_t offset;
  } refused[] = {
      {"2^18 small copies from 18 levels", sharedReferenceLadder(18, 4), 21},
      {"8 MB of text from 15 levels over 256 bytes", sharedReferenceLadder(15, 256), 18},
  };
  for (const auto& row : refused) {
    ASSERT_LT(row.bytes.size(), 512u) << row.name;
    auto r = parseIoregPlist(row.bytes);
    ASSERT_FALSE(r.ok()) << row.name;
    EXPECT_EQ(r.refusal().offset, row.offset) << row.name;
    EXPECT_NE(r.refusal().message.find("shared objects expand to more than"), std::string::npos)
        << row.name << ": " << r.refusal().describe();
  }

  // One entry whose property lists the same 100-byte text 2000 times, as a writer that shares
  // equal strings stores it.
  std::vector<std::vector<uint8_t>> entry = {
      {0xD3, 0, 1, 0, 2, 0, 3, 0, 4, 0, 5, 0, 6},  // {name: x, class: AppleSMC, Names: [...]}
      asciiObject("IORegistryEntryName"),
      asciiObject("IOObjectClass"),
      asciiObject("Names"),
      asciiObject("x"),
      asciiObject("AppleSMC"),
      {0xAF, 0x11, 0x07, 0xD0},  // an array of 2000 references, all to object 7
      {0x5F, 0x10, 100},
  };
  for (int i = 0; i < 2000; ++i) entry[6].insert(entry[6].end(), {0, 7});
  entry[7].resize(entry[7].size() + 100, 'n');
  auto shared = parseIoregPlist(bplist(entry, 2));
  ASSERT_TRUE(shared.ok()) << shared.refusal().describe();
  const Value& names = shared->entries.at(0).properties.at("Names");
  ASSERT_NE(names.asArray(), nullptr);
  EXPECT_EQ(names.asArray()->size(), 2000u);

  // 200,000 references of one byte to one number: each copy is a node of libplist's, however few
  // bytes it takes in the file, so the array passes the budget.
  std::vector<std::vector<uint8_t>> wide = {
      {0xD3, 1, 2, 3, 4, 5, 6},  // {name: x, class: AppleSMC, Numbers: [...]}
      asciiObject("IORegistryEntryName"),
      asciiObject("IOObjectClass"),
      asciiObject("Numbers"),
      asciiObject("x"),
      asciiObject("AppleSMC"),
      {0xAF, 0x12, 0x00, 0x03, 0x0D, 0x40},  // an array of 200,000 references, all to object 7
      {0x10, 7},
  };
  wide[6].insert(wide[6].end(), 200000, 7);
  auto refused200k = parseIoregPlist(bplist(wide, 1));
  ASSERT_FALSE(refused200k.ok());
  EXPECT_NE(refused200k.refusal().describe().find("(the expansion budget)"), std::string::npos)
      << refused200k.refusal().describe();
}

}  // namespace
}  // namespace tvx::os::snapshot
