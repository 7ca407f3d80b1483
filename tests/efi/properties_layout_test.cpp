// SPDX-License-Identifier: MIT
// The device-properties string below efiObject: its hexadecimal text read back into bytes, the
// byte layout written from plain data, and the layout read back, with what is malformed refused
// at the character or byte where it goes wrong.
#include "efi/properties_layout.h"

#include <gtest/gtest.h>

#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "efi/text_encodings.h"
#include "efi_worked_example.h"
#include "foundation/text_scan.h"

namespace tvx::efi {
namespace {

using testing::kWorkedExampleHex;
using testing::workedExampleDevice;

std::string hexOf(const std::vector<Device>& devices) { return tvx::hexFromBytes(writeLayout(devices)); }

TEST(EfiLayout, WritesTheWorkedExampleByteForByte) {
  EXPECT_EQ(hexOf({workedExampleDevice()}), kWorkedExampleHex);
  EXPECT_EQ(writeLayout({workedExampleDevice()}).size(), 59u);
}

// The lengths in the layout count their own fields and follow the pieces they describe.
TEST(EfiLayout, LengthsFollowThePieces) {
  struct Row {
    const char* name;
    std::vector<Device> devices;
    std::string hex;
  };
  const Row rows[] = {
      {"an empty array is the header alone",
       {},
       "0c000000"
       "01000000"
       "00000000"},
      {"no properties: count 0, the block ends with the end node",
       {Device{{acpiNode(0x0A08, 0), pciNode(0, 2)}, {}}},
       "2a000000"
       "01000000"
       "01000000"
       "1e000000"
       "00000000"
       "02010c00"
       "d041080a"
       "00000000"
       "01010600"
       "0002"
       "7fff0400"},
      {"a bridge and its device give two PCI nodes, the bridge first",
       {Device{{acpiNode(0x0A03, 1), pciNode(0, 1), pciNode(3, 0)}, {}}},
       "30000000"
       "01000000"
       "01000000"
       "24000000"
       "00000000"
       "02010c00"
       "d041030a"
       "01000000"
       "01010600"
       "0001"
       "01010600"
       "0300"
       "7fff0400"},
  };
  for (const auto& r : rows) EXPECT_EQ(hexOf(r.devices), r.hex) << r.name;
}

// Property entries: names as UTF-16LE with a NUL unit, values cut to their width.
TEST(EfiLayout, PropertyEntries) {
  struct Row {
    const char* name;
    Property property;
    std::string entryHex;
  };
  const Row rows[] = {
      {"a 9-character name takes 24 bytes with its length",
       {"abcdefghi", {}},
       "18000000"
       "610062006300640065006600670068006900"
       "0000"
       "04000000"},
      {"a 16-bit 0x1234 is 34 12 with value length 6",
       {"v", integerBytes(0x1234, 2)},
       "08000000"
       "76000000"
       "06000000"
       "3412"},
      {"a 32-bit -1 is ff ff ff ff",
       {"v", integerBytes(-1, 4)},
       "08000000"
       "76000000"
       "08000000"
       "ffffffff"},
      {"a 64-bit value keeps all eight bytes",
       {"v", integerBytes(0x0102030405060708, 8)},
       "08000000"
       "76000000"
       "0c000000"
       "0807060504030201"},
      {"a non-ASCII name counts UTF-16 units",
       {"\xC3\xA9", {}},
       "08000000"
       "e9000000"
       "04000000"},
      {"a character beyond the BMP takes a surrogate pair",
       {"\xF0\x9F\x98\x80", {}},
       "0a000000"
       "3dd800de0000"
       "04000000"},
  };
  for (const auto& r : rows) {
    const std::string hex = hexOf({Device{{}, {r.property}}});
    // Header 12, block header 8, end node 4: the entry starts at byte 24, character 48.
    EXPECT_EQ(hex.substr(48), r.entryHex) << r.name;
  }
}

TEST(EfiLayout, IntegerBytesAreTheLowTwosComplementBytes) {
  EXPECT_EQ(integerBytes(0x1FF, 1), std::vector<uint8_t>{0xFF});
  EXPECT_EQ(integerBytes(-2, 2), (std::vector<uint8_t>{0xFE, 0xFF}));
  EXPECT_TRUE(integerBytes(5, 0).empty());
}

// --- Reading the layout back ---------------------------------------------------------------------

std::vector<uint8_t> bytesOf(std::string_view hex) { return bytesFromHex(hex).value(); }

TEST(EfiDecode, ReadsTheWorkedExample) {
  const auto result = decodeLayout(bytesOf(kWorkedExampleHex));
  ASSERT_TRUE(result.ok()) << result.refusal().describe();
  ASSERT_EQ(result->size(), 1u);
  EXPECT_EQ(pathText((*result)[0].path), "PciRoot(0x0)/Pci(0x2,0x0)");
  EXPECT_EQ((*result)[0], workedExampleDevice());
}

// Whatever is written reads back as the same devices, paths and properties.
TEST(EfiDecode, WritingThenReadingGivesBackWhatWentIn) {
  const std::vector<std::vector<Device>> cases = {
      {},
      {workedExampleDevice()},
      {Device{{acpiNode(0x0A08, 3), pciNode(0, 28), pciNode(1, 0)}, {}},
       Device{{acpiNode(0x0A08, 0), pciNode(0, 2)},
              {Property{"AAPL,ig-platform-id", integerBytes(0x0166000A, 4)}, Property{"", {}},
               Property{"\xC3\xA9t\xC3\xA9", integerBytes(-1, 8)}}}},
      {Device{{PathNode{0x03, 0x0B, {1, 2, 3, 4, 5, 6}}}, {Property{"x", {9}}}}},
  };
  for (const auto& devices : cases) {
    const auto result = decodeLayout(writeLayout(devices));
    ASSERT_TRUE(result.ok()) << result.refusal().describe();
    EXPECT_EQ(*result, devices);
  }
}

TEST(EfiDecode, PathTextNamesEveryNodeKind) {
  struct Row {
    const char* name;
    std::vector<PathNode> path;
    const char* text;
  };
  const Row rows[] = {
      {"PCI Express root bridge", {acpiNode(0x0A08, 1), pciNode(7, 31)}, "PcieRoot(0x1)/Pci(0x1f,0x7)"},
      {"PCI root bridge", {acpiNode(0x0A03, 0)}, "PciRoot(0x0)"},
      {"other PNP device", {acpiNode(0x0A05, 2)}, "Acpi(PNP0A05,0x2)"},
      {"non-EISA HID", {PathNode{2, 1, {0x01, 0x02, 0x03, 0x04, 0, 0, 0, 0}}}, "Acpi(0x04030201,0x0)"},
      {"unknown node kind", {PathNode{3, 11, {0xab, 0x01}}}, "Path(3,11,ab01)"},
      {"PCI node of the wrong size", {PathNode{1, 1, {0}}}, "Path(1,1,00)"},
  };
  for (const auto& r : rows) EXPECT_EQ(pathText(r.path), r.text) << r.name;
}

// The text form reads back to the same nodes, and the nodes to the same bytes; numbers may be
// written in hexadecimal or decimal, a PNP identifier by its name or its compressed number.
TEST(EfiPathText, ReadsBackWhatItWrites) {
  struct Row {
    const char* text;
    const char* hex;       // the path's bytes with its end node
    const char* readback;  // as pathText writes it again
  };
  const Row rows[] = {
      {"PciRoot(0x0)/Pci(0x2,0x0)", "02010c00d041030a0000000001010600000 27fff0400", "PciRoot(0x0)/Pci(0x2,0x0)"},
      {"PcieRoot(1)/Pci(28,4)/Pci(0,0)", "02010c00d041080a01000000010106000 41c0101060000007fff0400",
       "PcieRoot(0x1)/Pci(0x1c,0x4)/Pci(0x0,0x0)"},
      {"Acpi(PNP0A03,0x0)", "02010c00d041030a000000007fff0400", "PciRoot(0x0)"},
      {"Acpi(PNP0A05,2)", "02010c00d041050a020000007fff0400", "Acpi(PNP0A05,0x2)"},
      {"Acpi(0x04030201,0x0)", "02010c00010203040000000 07fff0400", "Acpi(0x04030201,0x0)"},
      {" Acpi(PNP0A08, 0x0) / Pci(0x1f, 0x3) ", "02010c00d041080a0000000001010600031f7fff0400",
       "PcieRoot(0x0)/Pci(0x1f,0x3)"},
      {"Path(3,11,ab01)", "030b0600ab017fff0400", "Path(3,11,ab01)"},
      // A PCI node whose device is beyond PCI's 31 stays in the generic form.
      {"Path(1,1,0020)", "010106000020 7fff0400", "Path(1,1,0020)"},
  };
  for (const auto& r : rows) {
    std::string error;
    const auto path = pathFromText(r.text, &error);
    ASSERT_TRUE(path.has_value()) << r.text << ": " << error;
    std::string hex = r.hex;
    std::erase(hex, ' ');
    EXPECT_EQ(hexFromBytes(pathBytes(*path).value_or(std::vector<uint8_t>{})), hex) << r.text;
    EXPECT_EQ(pathText(*path), r.readback) << r.text;
    const auto back = pathFromBytes(bytesOf(hex), &error);
    ASSERT_TRUE(back.has_value()) << r.text << ": " << error;
    EXPECT_EQ(*back, *path) << r.text;
  }
}

// A node's length is 16 bits with its header counted: a node of more data is refused, not
// written with a length that wrapped; one of the most data it can count is written.
TEST(EfiPathBytes, RefusesANodeLongerThanItsLengthCounts) {
  const PathNode widest{3, 11, std::vector<uint8_t>(0xFFFF - 4, 0xab)};
  const auto bytes = pathBytes({widest});
  ASSERT_TRUE(bytes.has_value());
  EXPECT_EQ((*bytes)[2], 0xFF);
  EXPECT_EQ((*bytes)[3], 0xFF);
  EXPECT_FALSE(pathBytes({PathNode{3, 11, std::vector<uint8_t>(70000, 0xab)}}).has_value());
}

TEST(EfiPathText, RefusesWhatIsNoPath) {
  struct Row {
    const char* text;
    const char* error;
  };
  const Row rows[] = {
      {"", "an empty path"},
      {"PciRoot(0x0)/", "\"\" is no Name(...) node"},
      {"PciRoot(0x0)/Pci(0x20,0x0)", "\"Pci(0x20,0x0)\": takes a device (0 to 0x1f) and a function (0 to 7)"},
      {"PciRoot(0x0)/Pci(0x2)", "\"Pci(0x2)\": takes a device (0 to 0x1f) and a function (0 to 7)"},
      {"PciRoot(zz)", "\"PciRoot(zz)\": takes one 32-bit UID"},
      {"Usb(1,0)", "\"Usb\" is no node this tool knows: PciRoot, PcieRoot, Acpi, Pci, Path"},
      {"Path(127,255,)", "\"Path(127,255,)\": is an end node, which closes a path rather than standing in it"},
  };
  for (const auto& r : rows) {
    std::string error;
    EXPECT_FALSE(pathFromText(r.text, &error).has_value()) << r.text;
    EXPECT_EQ(error, r.error) << r.text;
  }
  std::string error;
  // Old firmware's end node, of type 0xFF, closes a path as 0x7F does.
  const auto old = pathFromBytes(bytesOf("010106000002ffff0400"), &error);
  ASSERT_TRUE(old.has_value()) << error;
  EXPECT_EQ(pathText(*old), "Pci(0x2,0x0)");
  EXPECT_FALSE(pathFromBytes(bytesOf("010106000002ff7f0400"), &error).has_value());
  EXPECT_FALSE(pathFromBytes(bytesOf("0101060000027fff040000"), &error).has_value());
  EXPECT_EQ(error, "byte 10: 1 bytes follow the end node");
  EXPECT_FALSE(pathFromBytes(bytesOf("01010600"), &error).has_value());
  EXPECT_EQ(error, "byte 0: device-path node of 6 bytes runs past its block");
}

// A malformed or cut-off string is refused at the byte where it goes wrong.
TEST(EfiDecode, RefusesMalformedLayouts) {
  struct Row {
    const char* name;
    std::string hex;
    size_t offset;
    const char* reasonStart;
  };
  const Row rows[] = {
      {"shorter than a header",
       "0b000000"
       "010000",
       0, "the header needs 12 bytes"},
      {"total length disagrees",
       "0e000000"
       "01000000"
       "00000000"
       "00",
       0, "total length 14 differs"},
      {"unknown version",
       "0c000000"
       "02000000"
       "00000000",
       4, "version 2"},
      {"device count beyond the data",
       "0c000000"
       "01000000"
       "05000000",
       12, "the string ends after 0 of its 5"},
      {"block length below its header",
       "14000000"
       "01000000"
       "01000000"
       "04000000"
       "00000000",
       12, "block length 4 is below"},
      {"block length past the end",
       "14000000"
       "01000000"
       "01000000"
       "09000000"
       "00000000",
       12, "block length 9 runs past"},
      {"path without an end node",
       "1a000000"
       "01000000"
       "01000000"
       "0e000000"
       "00000000"
       "01010600"
       "0002",
       26, "a device-path node needs 4"},
      {"node cut by its block",
       "18000000"
       "01000000"
       "01000000"
       "0c000000"
       "00000000"
       "01010600",
       20, "device-path node of 6 bytes"},
      {"node length below its header",
       "18000000"
       "01000000"
       "01000000"
       "0c000000"
       "00000000"
       "01010200",
       20, "device-path node length 2"},
      {"node running past its block",
       "1c000000"
       "01000000"
       "01000000"
       "10000000"
       "00000000"
       "01010900"
       "7fff0400",
       20, "device-path node of 9 bytes"},
      {"property count beyond the block",
       "18000000"
       "01000000"
       "01000000"
       "0c000000"
       "01000000"
       "7fff0400",
       24, "the block ends after 0 of its 1"},
      {"name length odd",
       "24000000"
       "01000000"
       "01000000"
       "18000000"
       "01000000"
       "7fff0400"
       "07000000"
       "610000"
       "04000000"
       "00",
       24, "name length 7 is odd"},
      {"name length too small",
       "20000000"
       "01000000"
       "01000000"
       "14000000"
       "01000000"
       "7fff0400"
       "04000000"
       "04000000",
       24, "name length 4 is below"},
      {"name without its NUL",
       "24000000"
       "01000000"
       "01000000"
       "18000000"
       "01000000"
       "7fff0400"
       "08000000"
       "61006100"
       "04000000",
       24, "name has no terminating NUL"},
      {"value length below its field",
       "24000000"
       "01000000"
       "01000000"
       "18000000"
       "01000000"
       "7fff0400"
       "08000000"
       "61000000"
       "03000000",
       32, "value length 3 is below"},
      {"value past the block",
       "24000000"
       "01000000"
       "01000000"
       "18000000"
       "01000000"
       "7fff0400"
       "08000000"
       "61000000"
       "05000000",
       32, "value length 5 runs past"},
      {"bytes after the last property",
       "1c000000"
       "01000000"
       "01000000"
       "10000000"
       "00000000"
       "7fff0400"
       "00000000",
       24, "4 bytes follow the last property"},
      {"bytes after the last block",
       "14000000"
       "01000000"
       "00000000"
       "00000000"
       "00000000",
       12, "8 bytes follow the last device block"},
  };
  for (const auto& r : rows) {
    const auto result = decodeLayout(bytesOf(r.hex));
    ASSERT_FALSE(result.ok()) << r.name;
    const Refusal& error = result.refusal();
    ASSERT_TRUE(error.offset.has_value()) << r.name << ": " << error.describe();
    EXPECT_EQ(*error.offset, r.offset) << r.name << ": " << error.describe();
    EXPECT_EQ(error.message.rfind(r.reasonStart, 0), 0u) << r.name << ": " << error.describe();
    EXPECT_THROW((void)result.value(), std::bad_variant_access) << r.name << ": no devices come with a refusal";
  }
}

// Every cut of a valid string is refused (its total length no longer matches), and so is every
// cut whose total length was patched to match: no prefix is read past its end.
TEST(EfiDecode, EveryTruncationIsRefused) {
  const std::vector<uint8_t> whole = bytesOf(kWorkedExampleHex);
  for (size_t size = 0; size < whole.size(); ++size) {
    std::vector<uint8_t> cut(whole.begin(), whole.begin() + static_cast<std::ptrdiff_t>(size));
    EXPECT_FALSE(decodeLayout(cut).ok()) << "cut at " << size;
    if (size >= 4) {
      cut[0] = static_cast<uint8_t>(size);
      EXPECT_FALSE(decodeLayout(cut).ok()) << "patched cut at " << size;
    }
  }
}

TEST(EfiDecode, ErrorMessagesNameTheirPlace) {
  const DecodeError layout{DecodeError::Where::LayoutByte, 12, "block length 4 is below its 8 header bytes"};
  EXPECT_EQ(layout.message(), "byte 12: block length 4 is below its 8 header bytes");
  const DecodeError text{DecodeError::Where::TextCharacter, 3, "'g' is no hexadecimal digit"};
  EXPECT_EQ(text.message(), "character 3: 'g' is no hexadecimal digit");
}

// --- Hexadecimal text ----------------------------------------------------------------------------

// The hexadecimal text: digit pairs of either case, in the forms people paste: wrapped lines,
// blanks between bytes, "0x" in front, ioreg's <...>.
TEST(HexText, ReadsDigitPairsAndRefusesTheRest) {
  const std::vector<uint8_t> bytes{0x0A, 0xFF, 0x3B, 0x00};
  for (const char* text : {" 0aFf3b00\n", "0aff\n3b00\n", "0a ff 3b 00", "0x0a 0xff 0x3b 0x00", "0x0aff3b00",
                           "<0aff3b00>", "  <0aff 3b00>\n", "%0a%ff;%00", "%0A%FF%3b%00\n"})
    EXPECT_EQ(bytesFromHex(text).value(), bytes) << text;
  struct Row {
    const char* name;
    std::string text;
    size_t offset;
    const char* reason;
  };
  const Row rows[] = {
      {"letter beyond f", "0g", 1, "'g' is no hexadecimal digit"},
      {"odd digit count", "abc", 2, "the last digit has no partner: a byte takes two digits"},
      {"blank inside a byte", "ab c d", 3, "the last digit has no partner: a byte takes two digits"},
      {"x inside a run", "ab0x12", 3, "'x' is no hexadecimal digit"},
      {"ioreg's text form", "<\"abc\">", 1, "'\"' is no hexadecimal digit"},
      {"control byte shown by code",
       std::string("ab\x01"
                   "0",
                   4),
       2, "byte 0x01 is no hexadecimal digit"},
      {"offset counts leading blanks", "  a-", 3, "'-' is no hexadecimal digit"},
      {"NVRAM's % without its digits", "%02%0", 3, "'%' takes two hexadecimal digits, as nvram writes a byte"},
      {"NVRAM's % before no digit", " A%zz", 2, "'%' takes two hexadecimal digits, as nvram writes a byte"},
  };
  for (const auto& r : rows) {
    const auto result = bytesFromHex(r.text);
    ASSERT_FALSE(result.ok()) << r.name;
    const Refusal& error = result.refusal();
    ASSERT_TRUE(error.offset.has_value()) << r.name;
    EXPECT_EQ(*error.offset, r.offset) << r.name;
    EXPECT_EQ(error.message, r.reason) << r.name;
  }
}

}  // namespace
}  // namespace tvx::efi
