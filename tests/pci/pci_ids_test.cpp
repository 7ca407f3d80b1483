// SPDX-License-Identifier: MIT
// The pci.ids reader: lines come in pieces as a fixed line buffer hands them over, whatever the
// read block size, and the pieces' lines fill the vendors and classes tables.
#include "pci/pci_ids.h"

#include <gtest/gtest.h>

#include <sstream>
#include <string>
#include <vector>

namespace {

std::vector<std::string> piecesOf(const std::string& text, size_t limit, size_t block) {
  std::istringstream in(text);
  tvx::pci::LinePieces pieces(in, limit, block);
  std::vector<std::string> out;
  while (auto p = pieces.next()) out.emplace_back(*p);
  return out;
}

using Pieces = std::vector<std::string>;

// A piece ends after its line feed or when it is full; a last line without a line feed keeps
// its bytes; carriage returns and zero bytes are left alone; block edges change nothing.
TEST(LinePieces, SplitsLikeAFixedLineBuffer) {
  struct Row {
    const char* name;
    std::string text;
    size_t limit;
    Pieces expected;
  };
  const Row rows[] = {
      {"lines with line feeds", "ab\ncd\n", 8, {"ab\n", "cd\n"}},
      {"last line without line feed", "ab\ncd", 8, {"ab\n", "cd"}},
      {"empty lines", "\n\nx\n", 8, {"\n", "\n", "x\n"}},
      {"long line in pieces", "abcdefghij\nk\n", 4, {"abcd", "efgh", "ij\n", "k\n"}},
      {"line feed just past a full piece", "abcd\n", 4, {"abcd", "\n"}},
      {"carriage return and zero byte stay", std::string("a\r\n\0b\n", 6), 8, {"a\r\n", std::string("\0b\n", 3)}},
      {"empty text", "", 8, {}},
  };
  for (const auto& r : rows) {
    for (size_t block : {size_t{1}, size_t{3}, size_t{64}})
      EXPECT_EQ(piecesOf(r.text, r.limit, block), r.expected) << r.name << ", block " << block;
  }
}

using tvx::Number;
using tvx::pci::LineVerdict;
using tvx::pci::PciIdsTables;
PciIdsTables parse(const std::string& text, std::vector<tvx::Refusal>* refused = nullptr,
                   const tvx::pci::WantedIDs* only = nullptr) {
  std::istringstream in(text);
  return tvx::pci::parsePciIds(in, only, refused);
}

// A name from an inner table, "-" when the vendor (class) or the inner ID is missing.
std::string inner(const PciIdsTables& t, bool classes, int64_t outer, int64_t id) {
  std::shared_ptr<pciNameTable> names;
  if (classes) {
    auto it = t.classes.find(Number::sint64(outer));
    if (it == t.classes.end()) return "-";
    names = it->second->subClasses();
  } else {
    auto it = t.vendors.find(Number::sint64(outer));
    if (it == t.vendors.end()) return "-";
    names = it->second->devices();
  }
  auto it = names->find(Number::sint64(id));
  return it == names->end() ? "-" : it->second;
}
std::string device(const PciIdsTables& t, int64_t vendor, int64_t id) { return inner(t, false, vendor, id); }
std::string subclass(const PciIdsTables& t, int64_t pciclass, int64_t id) { return inner(t, true, pciclass, id); }
std::string vendor(const PciIdsTables& t, int64_t id) {
  auto it = t.vendors.find(Number::sint64(id));
  return it == t.vendors.end() ? "-" : it->second->name().value_or("(absent)");
}
// A subsystem's name under a vendor's device, "-" when the vendor or the subsystem is missing.
std::string subsystem(const PciIdsTables& t, int64_t vendorID, int64_t deviceID, int64_t subVendor, int64_t subDevice) {
  auto it = t.vendors.find(Number::sint64(vendorID));
  if (it == t.vendors.end()) return "-";
  const auto names = it->second->subsystems();
  auto found = names->find(pciVendor::subsystemKey(deviceID, subVendor, subDevice));
  return found == names->end() ? "-" : found->second;
}
std::string pciclass(const PciIdsTables& t, int64_t id) {
  auto it = t.classes.find(Number::sint64(id));
  return it == t.classes.end() ? "-" : it->second->name().value_or("(absent)");
}

// A small database in the published layout.
const std::string kBase =
    "# comment\n"
    "8086  Intel Corporation\n"
    "\t0166  3rd Gen Core processor Graphics Controller\n"
    "\t\t1043 1507  subsystem line\n"
    "10de  NVIDIA Corporation\n"
    "\t0fd5  GK107M [GeForce GT 650M Mac Edition]\n"
    "C 03  Display controller\n"
    "\t00  VGA compatible controller\n"
    "\t\t00  VGA controller\n"
    "C 0c  Serial bus controller\n"
    "\t03  USB controller\n";

TEST(PciIdsTables, ReadsThePublishedLayout) {
  auto t = parse(kBase);
  EXPECT_EQ(vendor(t, 0x8086), "Intel Corporation");
  EXPECT_EQ(device(t, 0x8086, 0x0166), "3rd Gen Core processor Graphics Controller");
  EXPECT_EQ(device(t, 0x10de, 0x0fd5), "GK107M [GeForce GT 650M Mac Edition]");
  EXPECT_EQ(pciclass(t, 0x03), "Display controller");
  EXPECT_EQ(subclass(t, 0x03, 0x00), "VGA compatible controller");
  EXPECT_EQ(subclass(t, 0x0c, 0x03), "USB controller");
  EXPECT_EQ(t.vendors.size(), 2u);
  EXPECT_EQ(t.vendors.at(Number::sint64(0x8086))->devices()->size(), 1u) << "subsystems are no devices";
  EXPECT_EQ(subsystem(t, 0x8086, 0x0166, 0x1043, 0x1507), "subsystem line");
  EXPECT_EQ(t.classes.at(Number::sint64(0x03))->subClasses()->size(), 1u) << "programming interfaces are not kept";
}

// Keys are numbers compared by value: any kind of number finds the file's identifiers.
TEST(PciIdsTables, KeysCompareByValue) {
  auto t = parse(kBase);
  EXPECT_NE(t.vendors.find(Number::uint32(0x8086)), t.vendors.end());
  EXPECT_NE(t.vendors.find(Number::uint16(0x10de)), t.vendors.end());
  EXPECT_NE(t.vendors.find(Number::float64(0x8086)), t.vendors.end());
  auto devices = t.vendors.at(Number::sint64(0x10de))->devices();
  EXPECT_NE(devices->find(Number::uint64(0x0fd5)), devices->end());
}

// Which lines count, and how the section flag moves: each row adds lines to a base and checks
// what the tables then hold.
TEST(PciIdsTables, LineRules) {
  struct Row {
    const char* name;
    std::string text;
    std::function<bool(const PciIdsTables&)> holds;
  };
  const Row rows[] = {
      {"a comment never changes the section", "# C 01  not a class\n1234  After Comment\n",
       [](auto& t) { return vendor(t, 0x1234) == "After Comment" && t.classes.empty(); }},
      {"a short C line is skipped before the section test", "C 0\n1234  Still Vendors\n",
       [](auto& t) { return vendor(t, 0x1234) == "Still Vendors"; }},
      {"an empty line and a 4-byte line are skipped", "1234  V\n\n\t12\n\t0001  D\n",
       [](auto& t) { return device(t, 0x1234, 0x12) == "-" && device(t, 0x1234, 1) == "D"; }},
      {"in the class section a hex line is no vendor", "C 02  Network\n1234  Late Vendor\n\t00  Ethernet\n",
       [](auto& t) { return vendor(t, 0x1234) == "-" && subclass(t, 2, 0) == "Ethernet"; }},
      {"a device line before the first vendor is dropped", "\t0001  Orphan\n1234  V\n",
       [](auto& t) { return device(t, 0x1234, 1) == "-"; }},
      {"a backslash line is skipped", "1234  V\n\\t0001  Escaped\n\t0002  D\n",
       [](auto& t) { return device(t, 0x1234, 2) == "D" && t.vendors.size() == 1; }},
      {"trailing blanks stay, leading blanks go", "1234 \t  Spaced  \t\n",
       [](auto& t) { return vendor(t, 0x1234) == "Spaced  \t"; }},
      {"CR LF line ends keep the carriage return", "1234  Windows\r\n\t0001  Dev\r\n",
       [](auto& t) { return vendor(t, 0x1234) == "Windows\r" && device(t, 0x1234, 1) == "Dev\r"; }},
      {"a last line without line feed keeps all its characters", "1234  V\n\t0001  Last",
       [](auto& t) { return device(t, 0x1234, 1) == "Last"; }},
      {"a line ending at the name offset has an empty name", "1234\n", [](auto& t) { return vendor(t, 0x1234) == ""; }},
      {"a later ID replaces an earlier one", "1234  V\n\t0001  Old\n\t0001  New\n",
       [](auto& t) { return device(t, 0x1234, 1) == "New"; }},
      {"a repeated vendor line starts over", "1234  First\n\t0001  D\n1234  Second\n",
       [](auto& t) { return vendor(t, 0x1234) == "Second" && device(t, 0x1234, 1) == "-"; }},
      {"a repeated class line starts over", "C 07  First\n\t00  S\nC 07  Second\n",
       [](auto& t) { return pciclass(t, 7) == "Second" && subclass(t, 7, 0) == "-"; }},
      {"bytes that are no UTF-8 become replacement characters", "1234  Caf\xE9\n",
       [](auto& t) { return vendor(t, 0x1234) == "Caf\xEF\xBF\xBD"; }},
      {"a subsystem belongs to the device above it", "1234  V\n\t0001  A\n\t\t106b 00f1  Sub A\n\t0002  B\n",
       [](auto& t) {
         return subsystem(t, 0x1234, 1, 0x106b, 0xf1) == "Sub A" && subsystem(t, 0x1234, 2, 0x106b, 0xf1) == "-";
       }},
      {"a subsystem before its vendor's first device is dropped", "1234  V\n\t0001  A\n5678  W\n\t\t106b 00f1  S\n",
       [](auto& t) { return t.vendors.at(Number::sint64(0x5678))->subsystems()->empty(); }},
      {"a subsystem line ending at its name offset has an empty name", "1234  V\n\t0001  A\n\t\t106b 00f1\n",
       [](auto& t) { return subsystem(t, 0x1234, 1, 0x106b, 0xf1).empty(); }},
  };
  for (const auto& r : rows) {
    auto t = parse(r.text);
    EXPECT_TRUE(r.holds(t)) << r.name;
  }
}

// A line longer than 2047 bytes, its line feed counted, is read in pieces of at most 2047
// bytes, each handled as a line of its own.
TEST(PciIdsTables, LongLinesComeInPieces) {
  const std::string head = "1234  " + std::string(2041, 'a');  // exactly 2047 bytes
  auto t = parse(head + "5678  Tail\n");
  EXPECT_EQ(vendor(t, 0x1234), std::string(2041, 'a'));
  EXPECT_EQ(vendor(t, 0x5678), "Tail");

  auto exact = parse("1234  " + std::string(2040, 'b') + "\n");  // 2047 bytes with its line feed
  EXPECT_EQ(vendor(exact, 0x1234), std::string(2040, 'b'));
  EXPECT_EQ(exact.vendors.size(), 1u);
}

// The parser says which lines it refused and why, counting reads from 1.
TEST(PciIdsTables, RefusedLinesSayWhereAndWhy) {
  std::vector<tvx::Refusal> refused;
  (void)parse("\t0001  Orphan\n1234  V\n\t\t106b 0001  No device\nC 01  Mass storage\n1234  Late\n", &refused);
  ASSERT_EQ(refused.size(), 3u);
  EXPECT_EQ(refused[0].line, 1u);
  EXPECT_EQ(refused[0].message, tvx::pci::refusalReason(LineVerdict::DeviceWithoutVendor));
  EXPECT_EQ(refused[1].line, 3u);
  EXPECT_EQ(refused[1].message, tvx::pci::refusalReason(LineVerdict::SubsystemWithoutDevice));
  EXPECT_EQ(refused[2].line, 5u);
  EXPECT_EQ(refused[2].message, tvx::pci::refusalReason(LineVerdict::NotAClassLine));
  EXPECT_STREQ(tvx::pci::refusalReason(LineVerdict::NotAClassLine),
               "neither a class nor a subclass line in the class section");
  EXPECT_EQ(tvx::pci::refusalReason(LineVerdict::Subsystem), nullptr);
}

// With a wanted list the tables hold exactly the wanted names, as the full tables give them.
TEST(PciIdsTables, WantedListKeepsOnlyWhatIsAsked) {
  tvx::pci::WantedIDs wanted;
  wanted.add(Number::uint32(0x10de), Number::uint16(0x0fd5), Number::sint64(0x0c), Number::sint64(0x03));
  wanted.add(Number::sint64(0x8086), Number::sint64(0x9999), Number::float64(3.0), Number::sint64(0x42));
  std::string text = kBase;
  text.insert(text.find("C 03"), "10de  NVIDIA again\n\t0fd5  Replaced\n");
  auto full = parse(text);
  auto some = parse(text, nullptr, &wanted);
  EXPECT_EQ(vendor(some, 0x10de), vendor(full, 0x10de));
  EXPECT_EQ(device(some, 0x10de, 0x0fd5), "Replaced");
  EXPECT_EQ(vendor(some, 0x8086), "Intel Corporation") << "a wanted vendor is kept without its device";
  EXPECT_EQ(device(some, 0x8086, 0x0166), "-");
  EXPECT_EQ(pciclass(some, 0x03), "Display controller") << "a floating key finds an integer ID";
  EXPECT_EQ(subclass(some, 0x03, 0x00), "-");
  EXPECT_EQ(subclass(some, 0x0c, 0x03), "USB controller");
}

// A wanted device keeps its subsystems; a vendor wanted by name alone (a subsystem's) keeps none
// of its devices.
TEST(PciIdsTables, WantedDevicesKeepTheirSubsystems) {
  tvx::pci::WantedIDs wanted;
  wanted.add(Number::sint64(0x8086), Number::sint64(0x0166), Number::sint64(0x03), Number::sint64(0x00));
  wanted.addVendor(Number::sint64(0x10de));
  auto some = parse(kBase, nullptr, &wanted);
  EXPECT_EQ(subsystem(some, 0x8086, 0x0166, 0x1043, 0x1507), "subsystem line");
  EXPECT_EQ(vendor(some, 0x10de), "NVIDIA Corporation");
  EXPECT_EQ(device(some, 0x10de, 0x0fd5), "-");
}

}  // namespace
