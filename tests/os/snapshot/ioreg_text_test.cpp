// SPDX-License-Identifier: MIT
// The `ioreg -l` text loader: tree shape, value grammar, class chains, the forms real dumps hold,
// values left out with a warning and refused input.
#include "os/snapshot/ioreg_text.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <fstream>
#include <optional>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

#include "os/registry_tree.h"

namespace tvx::os::snapshot {
namespace {

Value valueOf(std::string_view text) {
  auto r = parseIoregTextValue(text, true);
  if (!r.ok()) {
    ADD_FAILURE() << text << ": " << r.refusal().describe();
    return Value(false);
  }
  return *r;
}

// Each value form of ioreg's text reads as the value a registry holds.
TEST(IoregTextValueTest, ReadsEveryValueForm) {
  struct Row {
    const char* text;
    Value expected;
  } rows[] = {
      {R"("plain")", Value("plain")},
      {R"("with "quotes" inside")", Value(R"(with "quotes" inside)")},
      {"42", Value(Number::sint32(42))},
      {"0x1f", Value(Number::sint32(31))},
      {"18446744073709550512", Value(Number::sint64(-1104))},
      {"3221225472", Value(Number::sint64(3221225472))},
      {"2.5", Value(Number::float64(2.5))},
      {"-1e3", Value(Number::float64(-1000.0))},
      {"Yes", Value(true)},
      {"No", Value(false)},
      {"<86800000>", Value(Data({0x86, 0x80, 0, 0}))},
      {"<>", Value(Data())},
      {R"(<"MacBookPro11,1">)", Value(textData("MacBookPro11,1"))},
      {R"(<"a","b">)", Value(Data({'a', 0, 'b', 0}))},
      {R"(<"<xml>,not a list">)", Value(textData("<xml>,not a list"))},
      // A text's own quotes come in pairs, so the quote that ends it stands after an even number.
      {R"(<"<dict ID="0"><key>CT</key></dict>">)", Value(textData(R"(<dict ID="0"><key>CT</key></dict>)"))},
      {R"(<"{"serial":"---","ncc":100}">)", Value(textData(R"({"serial":"---","ncc":100})"))},
      {R"(<"<a x="1">","b">)", Value(Data({'<', 'a', ' ', 'x', '=', '"', '1', '"', '>', 0, 'b', 0}))},
      {R"(({"k"=<"<i n="2">">},<"x">))", Value(Array{Dictionary{{"k", textData(R"(<i n="2">)")}}, textData("x")})},
      // Quotes that do not pair end the text at the first quote `>` or `,` follows, as ever.
      {R"(<"5" wide">)", Value(textData(R"(5" wide)"))},
      {R"((<"5" x">,<"y">))", Value(Array{textData(R"(5" x)"), textData("y")})},
      {R"(("a",1,<01>))", Value(Array{Value("a"), Value(Number::sint32(1)), Value(Data({1}))})},
      {"()", Value(Array{})},
      {R"({"k"=Yes,"n"={"x"=()}})", Value(Dictionary{{"k", true}, {"n", Dictionary{{"x", Array{}}}}})},
      {"{}", Value(Dictionary{})},
      {R"({"shown"=1,"unshowable"=,"after"=2})",
       Value(Dictionary{{"shown", Number::sint32(1)}, {"after", Number::sint32(2)}})},
      {"(1,,2)", Value(Array{Number::sint32(1), Number::sint32(2)})},
      // A set is printed in brackets; the registry keeps it as an array.
      {R"(["com.example.a","com.example.b"])", Value(Array{Value("com.example.a"), Value("com.example.b")})},
      {"[]", Value(Array{})},
      {R"(({"Owners"=["x"]}))", Value(Array{Dictionary{{"Owners", Array{Value("x")}}}})},
      // Strings over several lines keep their line feeds, at any depth.
      {"\"vendorid: 0x14e4\ndeviceid: 0x4321\n\"", Value("vendorid: 0x14e4\ndeviceid: 0x4321\n")},
      {"(\"one\ntwo\",\"three\")", Value(Array{Value("one\ntwo"), Value("three")})},
      {"{\"k\"=\"a\n\",\"n\"=1}", Value(Dictionary{{"k", "a\n"}, {"n", Number::sint32(1)}})},
  };
  for (const auto& row : rows) EXPECT_EQ(valueOf(row.text), row.expected) << row.text;
}

// Malformed values are refused with the column where reading stopped.
TEST(IoregTextValueTest, RefusesMalformedValuesNamingTheColumn) {
  struct Row {
    const char* text;
    const char* column;
  } rows[] = {
      {"<8680", "column 6"},    {"<868>", "column 4"},      {"(1,2", "column 5"},
      {R"({"k"})", "column 2"}, {"Maybe", "column 1"},      {"99999999999999999999", "column 1"},
      {R"("open)", "column 1"}, {"", "column 1"},           {"12 34", "column 3"},
      {"<--->", "column 2"},    {"<redacted>", "column 2"}, {"[1,2)", "column 5"},
  };
  for (const auto& row : rows) {
    auto r = parseIoregTextValue(row.text, true);
    ASSERT_FALSE(r.ok()) << row.text;
    EXPECT_NE(r.refusal().describe().find(row.column), std::string::npos) << row.text << ": " << r.refusal().describe();
  }
}

TEST(IoregTextValueTest, RefusesNestingBeyondTheBound) {
  std::string deep(kMaxValueNesting + 1, '(');
  deep += std::string(kMaxValueNesting + 1, ')');
  EXPECT_FALSE(parseIoregTextValue(deep, true).ok());
  std::string fine(kMaxValueNesting - 1, '(');
  fine += std::string(kMaxValueNesting - 1, ')');
  EXPECT_TRUE(parseIoregTextValue(fine, true).ok());
}

constexpr std::string_view kTree = R"(+-o Root  <class IORegistryEntry, id 0x100000100, retain 12>
  | {
  |   "IOKitBuildVersion" = "Darwin Kernel Version 0.0"
  | }
  | 
  +-o Mac-1,1  <class IOPlatformExpertDevice, id 0x100000110, registered, matched, active, busy 0 (5 ms), retain 30>
    | {
    |   "model" = <"Mac-1,1">
    | }
    | 
    +-o PCI0@0  <class IORegistryEntry:IOService:IOPCIBridge:AppleACPIPCI, id 0x100000120, retain 9>
    | | {
    | |   "name" = <"PNP0A08">
    | | }
    | | 
    | +-o GFX0@2  <class IOPCIDevice, id 0x100000130, retain 11>
    |     {
    |       "vendor-id" = <86800000>
    |     }
    |     
    +-o AppleSMC  <class AppleSMC, id 0x100000140, retain 5>
        {
        }
)";

TEST(IoregTextTreeTest, ReadsEntriesWithTheirDepthClassAndProperties) {
  auto r = parseIoregText(kTree);
  ASSERT_TRUE(r.ok()) << r.refusal().describe();
  const auto& t = *r;
  ASSERT_EQ(t.entries.size(), 5u);
  ASSERT_EQ(t.tops, std::vector<size_t>{0});
  EXPECT_EQ(t.entries[0].properties.at("IOKitBuildVersion"), Value("Darwin Kernel Version 0.0"));
  EXPECT_EQ(t.entries[1].name, "Mac-1,1");
  EXPECT_EQ(t.entries[1].children, (std::vector<size_t>{2, 4}));
  EXPECT_EQ(t.entries[2].name, "PCI0");
  EXPECT_EQ(t.entries[2].location, "0");
  EXPECT_EQ(t.entries[2].classChain, "IORegistryEntry:IOService:IOPCIBridge:AppleACPIPCI");
  EXPECT_EQ(t.entries[2].className(), "AppleACPIPCI")
      << "ioreg -i prints the root class first and the entry's own last";
  EXPECT_EQ(t.entries[3].entryID, 0x100000130u);
  EXPECT_EQ(t.entries[3].properties.at("vendor-id"), Value(le32Data(0x8086)));
  EXPECT_TRUE(t.entries[4].properties.empty());
}

// Malformed trees are refused with the line where reading stopped.
TEST(IoregTextTreeTest, RefusesMalformedTreesNamingTheLine) {
  struct Row {
    const char* name;
    std::string text;
    const char* line;
  } rows[] = {
      {"property outside braces", "+-o Root  <class IORegistryEntry, id 0x1>\n  \"k\" = 1\n", "line 2"},
      {"depth jumps two levels", "+-o Root  <class IORegistryEntry, id 0x1>\n    +-o X  <class IOService, id 0x2>\n",
       "line 2"},
      {"no class", "+-o Root  <id 0x1>\n", "line 1"},
      {"bad id", "+-o A  <class IOService, id 0x5z>\n", "line 1"},
      {"entry inside braces", "+-o A  <class IOService, id 0x5>\n  {\n    \"k\" = 1\n  +-o B  <class IOService>\n",
       "line 4"},
      {"truncated in braces", "+-o A  <class IOService, id 0x5>\n  {\n    \"k\" = 1\n", "line 3"},
      {"stray text", "hello\n", "line 1"},
      {"odd column", "+-o A  <class IOService, id 0x5>\n   +-o B  <class IOService, id 0x6>\n", "line 2"},
      {"left of the first entry", "    +-o A  <class IOService, id 0x5>\n  +-o B  <class IOService, id 0x6>\n",
       "line 2"},
      {"cut inside the class", "+-o A  <class IOServ\n", "line 1"},
      {"cut inside the name", "+-o AppleACPIPlatformExp\n", "line 1"},
      {"empty class in a chain", "+-o A  <class IORegistryEntry::X, id 0x5>\n", "line 1"},
      {"string never closed", "+-o A  <class IOService, id 0x5>\n  {\n    \"k\" = \"open\nmore\n", "line 4"},
  };
  for (const auto& row : rows) {
    auto r = parseIoregText(row.text);
    ASSERT_FALSE(r.ok()) << row.name;
    EXPECT_EQ(r.refusal().describe().rfind(row.line, 0), 0u) << row.name << ": " << r.refusal().describe();
  }
}

TEST(IoregTextTreeTest, APastedSubtreeGivesTopsBelowTheRoot) {
  auto r = parseIoregText(
      "+-o AppleSmartBattery  <class AppleSmartBattery, id 0x100000500>\n"
      "    {\n      \"CycleCount\" = 7\n    }\n"
      "+-o AppleSMC  <class AppleSMC, id 0x100000600>\n");
  ASSERT_TRUE(r.ok());
  EXPECT_EQ(r->tops, (std::vector<size_t>{0, 1}));
}

// A dump pasted with every line indented alike (four blanks, as forums set code) reads as the dump.
TEST(IoregTextTreeTest, ADumpIndentedAlikeReadsAsTheDump) {
  std::string indented;
  for (size_t start = 0; start < kTree.size();) {
    const size_t end = kTree.find('\n', start);
    indented += "    " + std::string(kTree.substr(start, end - start + 1));
    start = end + 1;
  }
  auto plain = parseIoregText(kTree);
  auto pasted = parseIoregText(indented);
  ASSERT_TRUE(pasted.ok()) << pasted.refusal().describe();
  ASSERT_TRUE(plain.ok());
  EXPECT_EQ(pasted->tops, plain->tops);
  ASSERT_EQ(pasted->entries.size(), plain->entries.size());
  for (size_t i = 0; i < plain->entries.size(); ++i) EXPECT_EQ(pasted->entries[i], plain->entries[i]) << i;
  EXPECT_TRUE(pasted->warnings.empty());
}

// What real dumps hold, in a tree of our own: a string over several lines (closed on a line of its
// own, as a Wi-Fi driver's hardware version is), a set, an entry known only by its location, an
// `ioreg -i` class chain, an entry below two parents with its subtree, a line of 300 KB, and an
// entry line clipped at a terminal's width.
TEST(IoregTextTreeTest, ReadsTheFormsRealDumpsHold) {
  const std::string longHex(300000, 'a');
  const std::string text =
      "+-o Root  <class IORegistryEntry, id 0x100000100, retain 12>\n"
      "  | {\n"
      "  | }\n"
      "  | \n"
      "  +-o Mac-2,1  <class IORegistryEntry:IOService:IOPlatformExpertDevice, id 0x100000110, registered>\n"
      "    | {\n"
      "    |   \"blob\" = <" +
      longHex +
      ">\n"
      "    | }\n"
      "    | \n"
      "    +-o wlan0  <class IOService, id 0x100000120>\n"
      "    | | {\n"
      "    | |   \"HardwareVersion\" = \"vendorid: 0x14e4\n"
      "deviceid: 0x4321\n"
      "\"\n"
      "    | |   \"Owners\" = [\"com.example.one\",\"com.example.two\"]\n"
      "    | | }\n"
      "    | | \n"
      "    | +-o @2:0  <class IOMedia, id 0x100000130>\n"
      "    | | | {\n"
      "    | | | }\n"
      "    | | | \n"
      "    | | +-o Leaf  <class IOService, id 0x100000140>\n"
      "    | +-o Clipped  <class IOService, id 0x100000150, registered, matched, act\n"
      "    +-o Other  <class IOService, id 0x100000160>\n"
      "      +-o @2:0  <class IOMedia, id 0x100000130>\n"
      "        +-o Leaf  <class IOService, id 0x100000140>\n";
  auto r = parseIoregText(text);
  ASSERT_TRUE(r.ok()) << r.refusal().describe();
  const auto& t = *r;
  ASSERT_EQ(t.entries.size(), 9u);
  EXPECT_EQ(t.entries[1].classChain, "IORegistryEntry:IOService:IOPlatformExpertDevice");
  EXPECT_EQ(t.entries[1].properties.at("blob").asData()->size(), longHex.size() / 2);
  const auto& wlan = t.entries[2].properties;
  EXPECT_EQ(wlan.at("HardwareVersion"), Value("vendorid: 0x14e4\ndeviceid: 0x4321\n"));
  EXPECT_EQ(wlan.at("Owners"), Value(Array{Value("com.example.one"), Value("com.example.two")}));
  EXPECT_EQ(t.entries[3].name, "");
  EXPECT_EQ(t.entries[3].location, "2:0");
  // The clipped line keeps the fields that a comma closes; it is said once.
  EXPECT_EQ(t.entries[5].name, "Clipped");
  EXPECT_EQ(t.entries[5].entryID, 0x100000150u);
  ASSERT_EQ(t.warnings.size(), 1u);
  EXPECT_EQ(t.warnings[0].line, 23u);
  // The entry below two parents comes again, subtree and all, with its ID.
  EXPECT_EQ(t.entries[7].entryID, t.entries[3].entryID);
  EXPECT_EQ(t.entries[7].children, std::vector<size_t>{8});
}

// A value that is no ioreg value (a publisher's redaction, a line clipped inside a value) costs
// only its property: the rest loads, and one warning names the line and the column where reading
// the value stopped.
TEST(IoregTextTreeTest, LeavesOutValuesThatAreNoIoregValues) {
  struct Row {
    const char* name;
    const char* value;
    size_t column;
  } rows[] = {
      {"dashes", "<--->", 12},
      {"word in data", "<redacted>", 12},
      {"bare word", "redacted", 11},
      {"redaction nested", "{\"a\"=1,\"b\"=<-->}", 23},
      {"clipped string", "\"Intel Core i7 @ 2.", 11},
      {"clipped array", "(1,2,3", 17},
  };
  for (const auto& row : rows) {
    const std::string text = std::string("+-o A  <class IOService, id 0x5>\n  {\n    \"before\" = 1\n    \"k\" = ") +
                             row.value + "\n    \"after\" = Yes\n  }\n";
    auto r = parseIoregText(text);
    ASSERT_TRUE(r.ok()) << row.name << ": " << r.refusal().describe();
    const auto& properties = r->entries.at(0).properties;
    EXPECT_EQ(properties.count("k"), 0u) << row.name;
    EXPECT_EQ(properties.size(), 2u) << row.name;
    ASSERT_EQ(r->warnings.size(), 1u) << row.name;
    EXPECT_EQ(r->warnings[0].line, 4u) << row.name;
    EXPECT_EQ(r->warnings[0].column, row.column) << row.name;
    EXPECT_NE(r->warnings[0].message.find("\"k\""), std::string::npos) << row.name;
  }
}

// An entry printed again below a further parent is the same entry: its properties are read once,
// so a redaction in them is said once, and its line feeds in a value still pass as one value.
TEST(IoregTextTreeTest, ReadsThePropertiesOfAnEntryPrintedAgainOnce) {
  const std::string block = "{\n  \"serial\" = <--->\n  \"version\" = \"one\ntwo\"\n  \"n\" = 1\n}\n";
  auto indented = [&](const std::string& bars) {
    std::string out;
    for (std::string_view rest = block; !rest.empty();) {
      const size_t feed = rest.find('\n');
      const std::string_view line = rest.substr(0, feed + 1);
      out += (line.starts_with("two") ? "" : bars) + std::string(line);
      rest.remove_prefix(feed + 1);
    }
    return out;
  };
  auto r = parseIoregText("+-o A  <class IOService, id 0x10>\n" + indented("| ") +
                          "+-o HID  <class IOHIDSystem, id 0x30>\n" + indented("  ") +
                          "+-o B  <class IOService, id 0x20>\n" + indented("  ") +
                          "  +-o HID  <class IOHIDSystem, id 0x30>\n" + indented("    "));
  ASSERT_TRUE(r.ok()) << r.refusal().describe();
  ASSERT_EQ(r->entries.size(), 4u);
  EXPECT_EQ(r->entries[1].properties, (Dictionary{{"version", Value("one\ntwo")}, {"n", Value(Number::sint32(1))}}));
  EXPECT_TRUE(r->entries[3].properties.empty());
  EXPECT_EQ(r->entries[3].entryID, 0x30u);
  EXPECT_EQ(r->warnings.size(), 3u) << "A, HID and B each redact once; the second HID says nothing";
}

// A value over several lines that is no ioreg value is placed on the line where reading stopped,
// and its lines are passed over with it.
TEST(IoregTextTreeTest, PlacesAWarningInsideAValueOverSeveralLines) {
  auto r = parseIoregText(
      "+-o A  <class IOService, id 0x5>\n  {\n    \"k\" = (\"one\n"
      "two\",<zz>)\n    \"after\" = 2\n  }\n");
  ASSERT_TRUE(r.ok()) << r.refusal().describe();
  EXPECT_EQ(r->entries[0].properties.size(), 1u);
  ASSERT_EQ(r->warnings.size(), 1u);
  EXPECT_EQ(r->warnings[0].line, 4u);
  EXPECT_EQ(r->warnings[0].column, 7u);
}

// The key ends at the first quote followed by " = " after its opening quote, even when the key
// itself starts with " = ".
TEST(IoregTextTreeTest, AKeyMayBeginWithTheMarkThatEndsOne) {
  auto r = parseIoregText("+-o A  <class IOService>\n  {\n    \" = e\" = <\"platform\">\n  }\n");
  ASSERT_TRUE(r.ok()) << r.refusal().describe();
  EXPECT_EQ(r->entries[0].properties, (Dictionary{{" = e", Value(textData("platform"))}}));
  EXPECT_TRUE(r->warnings.empty());
}

// ---- Reading a piece at a time ----------------------------------------------------------------

// The text handed over as a file is read, `pieceBytes` at a time; the read fails once `failAfter`
// bytes have been handed over, when given.
Result<ParsedTree> parseInPieces(std::string_view text, size_t pieceBytes, std::optional<size_t> failAfter = {}) {
  size_t at = 0;
  return parseIoregText([&](std::string& bytes) -> Result<bool> {
    if (failAfter && at >= *failAfter) return Refusal{"read error: Input/output error", "ioreg.txt"};
    if (at == text.size()) return false;
    const size_t n = std::min(pieceBytes, text.size() - at);
    bytes.append(text.substr(at, n));
    at += n;
    return true;
  });
}

void expectTheSameAnswer(const Result<ParsedTree>& whole, const Result<ParsedTree>& pieces, const std::string& what) {
  ASSERT_EQ(pieces.ok(), whole.ok()) << what;
  if (!whole.ok()) {
    EXPECT_EQ(pieces.refusal().describe(), whole.refusal().describe()) << what;
    return;
  }
  ASSERT_EQ(pieces->entries.size(), whole->entries.size()) << what;
  for (size_t i = 0; i < whole->entries.size(); ++i)
    EXPECT_TRUE(pieces->entries[i] == whole->entries[i]) << what << ": entry " << i;
  EXPECT_EQ(pieces->tops, whole->tops) << what;
  ASSERT_EQ(pieces->warnings.size(), whole->warnings.size()) << what;
  for (size_t i = 0; i < whole->warnings.size(); ++i)
    EXPECT_EQ(pieces->warnings[i].describe(), whole->warnings[i].describe()) << what;
}

std::string fixtureDump(const std::string& folder) {
  std::ifstream in(std::string(TARVEX_FIXTURES_DIR) + "/snapshots/" + folder + "/ioreg.txt", std::ios::binary);
  std::ostringstream text;
  text << in.rdbuf();
  return text.str();
}

// Wherever the pieces of a file end (inside a line feed and carriage return, a value over several
// lines, an entry line), the tree, its warnings and a refusal's line are those of the whole text.
TEST(IoregTextTreeTest, ReadingPieceByPieceGivesWhatTheWholeTextGives) {
  std::vector<std::pair<std::string, std::string>> texts = {
      {"a value over several lines, left out where reading stopped",
       "+-o A  <class IOService, id 0x5>\n  {\n    \"k\" = (\"one\ntwo\",<zz>)\n    \"after\" = 2\n  }\n"},
      {"a string over several lines at the end of the text",
       "+-o A  <class IOService, id 0x5>\n  {\n    \"k\" = \"one\ntwo\n\nthree\"\n  }"},
      {"line ends of Windows and no line feed at the end",
       "+-o Root  <class IORegistryEntry, id 0x100000100>\r\n  {\r\n    \"a\" = \"x\"\r\n  }\r\n  \r\n"
       "  +-o A@1  <class IOService, id 0x5>"},
      {"an entry printed below two parents",
       "+-o A  <class IOService, id 0x10>\n| +-o H  <class IOHIDSystem, id 0x30>\n|     {\n|       \"n\" = 1\n|     "
       "}\n+-o B  <class IOService, id 0x20>\n  +-o H  <class IOHIDSystem, id 0x30>\n      {\n        \"n\" = 1\n   "
       "   }\n"},
      {"an entry out of its nesting", "+-o A  <class IOService>\n      +-o B  <class IOService>\n"},
      {"properties not closed", "+-o A  <class IOService>\n  {\n    \"k\" = \"x\ny\"\n"},
      {"no text at all", ""},
  };
  for (const char* folder : {"laptop-battery-intel-gpu", "desktop-two-gpus-behind-bridge", "redacted-values",
                             "non-utf8-texts", "macbookair-apple-silicon"})
    texts.emplace_back(folder, fixtureDump(folder));
  for (const auto& [what, text] : texts) {
    const auto whole = parseIoregText(text);
    for (size_t piece : {1, 2, 3, 7, 64, 4096})
      expectTheSameAnswer(whole, parseInPieces(text, piece), what + ", in pieces of " + std::to_string(piece));
  }
}

// A read that fails is the answer, wherever in the text it falls: the text it cut short must not
// be refused as malformed nor taken as a whole tree.
TEST(IoregTextTreeTest, AFailedReadIsTheAnswerWhereverItFalls) {
  const std::string text = fixtureDump("laptop-battery-intel-gpu");
  ASSERT_GT(text.size(), 1000u);
  for (size_t failAfter : {size_t{0}, size_t{100}, text.size() / 2, text.size()}) {
    const auto r = parseInPieces(text, 64, failAfter);
    ASSERT_FALSE(r.ok()) << failAfter;
    EXPECT_EQ(r.refusal().describe(), "ioreg.txt: read error: Input/output error") << failAfter;
  }
}

}  // namespace
}  // namespace tvx::os::snapshot
