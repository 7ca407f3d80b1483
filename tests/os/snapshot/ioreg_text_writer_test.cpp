// SPDX-License-Identifier: MIT
// The ioreg text writer: its value forms, and the round trip through the text loader.
#include "os/snapshot/ioreg_text_writer.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <regex>
#include <sstream>

#include "os/snapshot/ioreg_text.h"
#include "os/snapshot/registry_dumps.h"
#include "os/snapshot/snapshot_source.h"
#include "support/real_capture.h"
#include "support/temp_tree.h"

namespace tvx::os::snapshot {
namespace {

namespace fs = std::filesystem;

// Values are written as ioreg writes them.
TEST(IoregTextWriterTest, WritesValuesInIoregForm) {
  struct Row {
    Value value;
    const char* expected;
  } rows[] = {
      {Value("text"), R"("text")"},
      {Value(Number::sint32(-1104)), "18446744073709550512"},
      {Value(Number::uint8(7)), "7"},
      {Value(Number::float64(2.0)), "2.0"},
      {Value(true), "Yes"},
      {Value(textData("MacBookPro11,1")), R"(<"MacBookPro11,1">)"},
      {Value(Data({'a', 0, 'b', 0})), R"(<"a","b">)"},
      {Value(le32Data(0x8086)), "<86800000>"},
      {Value(Data({'a', 0, 0})), "<610000>"},
      {Value(Data({'"', 0})), "<2200>"},
      {Value(Array{Value(Number::sint32(1)), Value("x")}), R"((1,"x"))"},
      {Value(Dictionary{{"a", Array{}}, {"b", Dictionary{}}}), R"({"a"=(),"b"={}})"},
  };
  for (const auto& row : rows) EXPECT_EQ(ioregTextValue(row.value), row.expected) << row.expected;
}

// Everything that makes a registry: entries by ID with name, location, class, properties, and
// their parents and children in each plane.
void expectSameRegistry(const Registry& a, const Registry& b) {
  ASSERT_EQ(a.size(), b.size());
  auto idOf = [](const Registry& r, std::optional<Registry::EntryRef> ref) {
    return ref ? std::optional<uint64_t>(r.entry(*ref).entryID) : std::nullopt;
  };
  for (Registry::EntryRef ref = 0; ref < a.size(); ++ref) {
    const RegistryEntry& ea = a.entry(ref);
    auto other = b.findByID(ea.entryID);
    ASSERT_TRUE(other) << ea.name;
    const RegistryEntry& eb = b.entry(*other);
    EXPECT_EQ(ea.name, eb.name);
    EXPECT_EQ(ea.location, eb.location) << ea.name;
    EXPECT_EQ(a.classChain(ea.className), b.classChain(eb.className)) << ea.name;
    EXPECT_EQ(ea.properties(), eb.properties()) << ea.name;
    for (Plane plane : {Plane::Service, Plane::DeviceTree}) {
      EXPECT_EQ(a.inPlane(ref, plane), b.inPlane(*other, plane)) << ea.name;
      EXPECT_EQ(idOf(a, a.parent(ref, plane)), idOf(b, b.parent(*other, plane))) << ea.name;
      std::vector<uint64_t> ka, kb;
      for (auto k : a.children(ref, plane)) ka.push_back(a.entry(k).entryID);
      for (auto k : b.children(*other, plane)) kb.push_back(b.entry(k).entryID);
      EXPECT_EQ(ka, kb) << ea.name;
    }
  }
}

std::string textOf(const Registry& r, Plane plane) {
  std::ostringstream out;
  writeIoregText(out, r, plane);
  return out.str();
}

// The entry lines of a text: one per entry and parent, as ioreg prints an entry below each parent.
size_t entryLines(std::istream& text) {
  size_t n = 0;
  for (std::string line; std::getline(text, line);) n += line.find("+-o ") != std::string::npos;
  return n;
}
size_t entryLinesOfFile(const fs::path& file) {
  std::ifstream in(file);
  return entryLines(in);
}
size_t entryLinesOf(const Registry& r, Plane plane) {
  std::istringstream text(textOf(r, plane));
  return entryLines(text);
}

std::shared_ptr<const Registry> registryOf(const fs::path& folder, std::vector<Refusal>* warnings = nullptr) {
  auto source = loadSnapshot(folder, warnings);
  EXPECT_TRUE(source.ok()) << source.refusal().describe();
  return source.ok() ? (*source)->registry() : nullptr;
}

// What the writer wrote reads back as the same registry, and writing that again gives the same text.
void expectRoundTrip(const Registry& original) {
  tvx::testing::TempTree folder(
      {{"ioreg.txt", textOf(original, Plane::Service)}, {"devicetree.txt", textOf(original, Plane::DeviceTree)}});
  auto again = registryOf(folder.root());
  ASSERT_TRUE(again);
  expectSameRegistry(original, *again);
  EXPECT_EQ(textOf(original, Plane::Service), textOf(*again, Plane::Service));
}

TEST(IoregTextWriterTest, FixtureMachinesSurviveTheRoundTrip) {
  for (const char* machine : {"laptop-battery-intel-gpu", "desktop-two-gpus-behind-bridge", "no-smc"}) {
    SCOPED_TRACE(machine);
    auto original = registryOf(fs::path(TARVEX_FIXTURES_DIR) / "snapshots" / machine);
    ASSERT_TRUE(original);
    expectRoundTrip(*original);
  }
}

TEST(IoregTextWriterTest, BuiltRegistriesSurviveTheRoundTrip) {
  RegistryBuilder b;
  EXPECT_TRUE(b.addClass("AppleIntelFramebufferAzul", "AppleIntelFramebuffer"));
  auto gpu =
      b.add(b.root(), "IOPCIDevice", "IGPU", {{"ratio", Number::float64(0.25)}, {"neg", Number::sint64(-5)}}, "2");
  auto fb = b.add(gpu, "AppleIntelFramebufferAzul", "AppleIntelFramebuffer", {}, "0");
  auto other = b.add(b.root(), "IOService", "other");
  b.link(other, fb, Plane::Service);
  b.add(b.root(), "IOService", "rom", {{"version", textData("X")}}, "0", Plane::DeviceTree);
  auto built = std::move(b).build();
  expectRoundTrip(*built);
}

// A folder's text dumps read straight into their planes, a piece at a time, give the registry that
// reading each whole into a tree and installing the tree gives.
void expectReadStraightInAsTheTreeInstalled(const fs::path& folder) {
  RegistryBuilder viaTree;
  for (auto [file, plane] : {std::pair{"ioreg.txt", Plane::Service}, std::pair{"devicetree.txt", Plane::DeviceTree}}) {
    std::ifstream in(folder / file, std::ios::binary);
    if (!in) continue;
    std::ostringstream text;
    text << in.rdbuf();
    auto tree = parseIoregText(text.str());
    ASSERT_TRUE(tree.ok()) << tree.refusal().describe();
    ASSERT_TRUE(installPlane(viaTree, std::move(*tree), plane).ok());
  }
  auto straight = registryOf(folder);
  ASSERT_TRUE(straight);
  expectSameRegistry(*std::move(viaTree).build(), *straight);
}

TEST(IoregTextWriterTest, ATextReadStraightInIsTheTreeInstalled) {
  for (const char* machine : {"laptop-battery-intel-gpu", "desktop-two-gpus-behind-bridge", "no-smc"}) {
    SCOPED_TRACE(machine);
    expectReadStraightInAsTheTreeInstalled(fs::path(TARVEX_FIXTURES_DIR) / "snapshots" / machine);
  }
  if (!fs::exists(tvx::testing::kRealCaptureFile))
    GTEST_SKIP() << "no real capture at " << tvx::testing::kRealCaptureFile;
  SCOPED_TRACE("the real laptop");
  expectReadStraightInAsTheTreeInstalled(tvx::testing::RealCaptureFolder().root());
}

// The real laptop's plane prints as ioreg printed it, every entry below each of its parents (618
// entry lines for 574 entries), and reads back as the same tree.
TEST(IoregTextWriterTest, TheRealCaptureSurvivesTheRoundTrip) {
  TARVEX_SKIP_WITHOUT_CAPTURE();
  tvx::testing::RealCaptureFolder folder;
  auto original = registryOf(folder.root());
  ASSERT_TRUE(original);
  EXPECT_EQ(entryLinesOf(*original, Plane::Service), 618u);
  EXPECT_EQ(original->order(Plane::Service).size(), 574u);
  expectRoundTrip(*original);
}

// Each real Mac's text dumps load whole: every entry line comes out again, the only values left
// out are the publisher's redactions (one warning each), and the tree reads back as itself.
TEST(IoregTextWriterTest, RealMacsLoadWholeAndSurviveTheRoundTrip) {
  TARVEX_SKIP_WITHOUT_REAL_MACS();
  const std::regex redaction(R"(" = <(---|redacted)>$)");
  for (const char* machine : tvx::testing::kRealMacs) {
    SCOPED_TRACE(machine);
    const fs::path dumps = tvx::testing::kRealMacsDir / machine;
    tvx::testing::TempTree folder;
    size_t redactions = 0;
    for (const char* file : {"ioreg.txt", "devicetree.txt"}) {
      if (!fs::exists(dumps / file)) continue;
      folder.copy(dumps / file, file);
      std::ifstream in(dumps / file);
      for (std::string line; std::getline(in, line);) redactions += std::regex_search(line, redaction);
    }
    std::vector<Refusal> warnings;
    auto original = registryOf(folder.root(), &warnings);
    ASSERT_TRUE(original);
    EXPECT_EQ(warnings.size(), redactions);
    EXPECT_EQ(entryLinesOf(*original, Plane::Service), entryLinesOfFile(dumps / "ioreg.txt"));
    if (fs::exists(dumps / "devicetree.txt")) {
      EXPECT_EQ(entryLinesOf(*original, Plane::DeviceTree), entryLinesOfFile(dumps / "devicetree.txt"));
    }
    expectRoundTrip(*original);
  }
}

}  // namespace
}  // namespace tvx::os::snapshot
