// SPDX-License-Identifier: MIT
// The entry-by-entry reading of an `ioreg -a` XML plist against the whole-document reading: the
// same tree (entries field by field, tops, children, warnings) or the same refusal, on the plists
// the tool writes from every fixture snapshot and real Mac, and on the edges of the form the
// entry reader follows, where the other forms are left to the whole-document reader.
#include "os/snapshot/ioreg_xml_plist.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "os/snapshot/ioreg_plist.h"
#include "support/command_output.h"

namespace tvx::os::snapshot {
namespace {

void expectSameTree(const ParsedTree& streamed, const ParsedTree& whole, const std::string& what) {
  ASSERT_EQ(streamed.entries.size(), whole.entries.size()) << what;
  for (size_t i = 0; i < whole.entries.size(); ++i)
    EXPECT_TRUE(streamed.entries[i] == whole.entries[i])
        << what << ": entry " << i << " (" << whole.entries[i].name << ")";
  EXPECT_EQ(streamed.tops, whole.tops) << what;
  ASSERT_EQ(streamed.warnings.size(), whole.warnings.size()) << what;
  for (size_t i = 0; i < whole.warnings.size(); ++i)
    EXPECT_EQ(streamed.warnings[i].describe(), whole.warnings[i].describe()) << what;
}

// What parseIoregPlist answers is what the whole document read at once answers.
void expectSameAnswer(std::string_view xml, const std::string& what) {
  auto answer = parseIoregPlist(xml);
  auto whole = parseWholeIoregPlist(xml);
  ASSERT_EQ(answer.ok(), whole.ok()) << what << ": "
                                     << (answer.ok() ? whole.refusal().describe() : answer.refusal().describe());
  if (!whole.ok())
    EXPECT_EQ(answer.refusal().describe(), whole.refusal().describe()) << what;
  else
    expectSameTree(*answer, *whole, what);
}

// The plist the tool writes for a folder (`ioreg -a`, or with `-r -c IOService` an array of
// subtrees), read entry by entry and whole.
void expectSameTreesFor(const std::filesystem::path& folder, const std::string& selection) {
  const std::string what = folder.filename().string() + " ioreg -a" + selection;
  auto xml = testing::outputOf(std::string(TARVEX_TOOL) + " --snapshot '" + folder.string() + "' ioreg -a" + selection +
                               " 2>/dev/null");
  if (!xml || xml->empty()) return;  // a folder without a registry
  auto streamed = readXmlPlistEntries(*xml);
  ASSERT_TRUE(streamed) << what << ": the tool's own plist is left to the whole-document reader";
  auto whole = parseWholeIoregPlist(*xml);
  ASSERT_TRUE(whole.ok()) << what << ": " << whole.refusal().describe();
  EXPECT_GT(whole->entries.size(), 0u) << what;
  expectSameTree(*streamed, *whole, what);
}

TEST(IoregXmlPlistTest, ReadsTheFixtureSnapshotsAsTheWholeDocumentReaderDoes) {
  size_t folders = 0;
  for (const auto& folder : std::filesystem::directory_iterator(TARVEX_FIXTURES_DIR "/snapshots")) {
    if (!folder.is_directory()) continue;
    ++folders;
    expectSameTreesFor(folder.path(), "");
    expectSameTreesFor(folder.path(), " -r -c IOService");
  }
  EXPECT_GT(folders, 5u);
}

TEST(IoregXmlPlistTest, ReadsTheRealMacsAsTheWholeDocumentReaderDoes) {
  const std::filesystem::path dir = TARVEX_REAL_MACS_DIR;
  if (!std::filesystem::is_directory(dir)) GTEST_SKIP() << "no real Macs at " << dir;
  for (const auto& folder : std::filesystem::directory_iterator(dir))
    if (folder.is_directory()) expectSameTreesFor(folder.path(), "");
}

constexpr std::string_view kHead = R"(<?xml version="1.0" encoding="UTF-8"?>
<!DOCTYPE plist PUBLIC "-//Apple//DTD PLIST 1.0//EN" "http://www.apple.com/DTDs/PropertyList-1.0.dtd">
<plist version="1.0">
)";

std::string entry(std::string_view name, std::string_view inner = "") {
  return "<dict><key>IOObjectClass</key><string>IOService</string>" + std::string(inner) +
         "<key>IORegistryEntryName</key><string>" + std::string(name) + "</string></dict>";
}

std::string plist(std::string_view top) { return std::string(kHead) + std::string(top) + "\n</plist>\n"; }

TEST(IoregXmlPlistTest, GivesTheWholeDocumentAnswerAtTheEdgesOfItsForm) {
  const std::string child = entry("C", "<key>A</key><integer>1</integer>");
  const std::string full = plist(entry("R", "<key>IORegistryEntryChildren</key><array>" + child + "</array>"));
  struct Row {
    const char* name;
    std::string xml;
    bool streamed;   // read entry by entry rather than left to the whole-document reader
    size_t entries;  // what the tree holds, when it is accepted
  } rows[] = {
      {"empty children", plist(entry("R", "<key>IORegistryEntryChildren</key><array/>")), true, 1},
      {"no children key", plist(entry("R", "<key>X</key><dict><key>Y</key><array/></dict>")), true, 1},
      {"an array of several entries", plist("<array>" + entry("A") + child + entry("B") + "</array>"), true, 3},
      {"children between other keys",
       plist(entry("R", "<key>B</key><true/><key>IORegistryEntryChildren</key><array>" + child + child +
                            "</array><key>IORegistryEntryID</key><integer>7</integer>")),
       true, 3},
      {"comments between elements",
       plist("<!-- a --><dict><!-- b --><key>IOObjectClass</key><!-- c --><string>S</string>"
             "<key>IORegistryEntryChildren</key><!-- d --><array><!-- e -->" +
             child + "<!-- f --></array><key>IORegistryEntryName</key><string>R</string><!-- g --></dict><!-- h -->"),
       true, 2},
      {"CDATA inside a text", plist(entry("R", "<key>T</key><string><![CDATA[x<y]]></string>")), false, 1},
      {"a comment inside a text", plist(entry("R", "<key>T</key><string>x<!-- y -->z</string>")), false, 1},
      {"CDATA between elements", plist(entry("R", "<![CDATA[x]]>")), false, 0},
      {"a children key written with a character reference",
       plist(entry("R", "<key>IORegistryEntry&#67;hildren</key><array>" + child + "</array>")), false, 2},
      {"a property key with an entity", plist(entry("R", "<key>a&amp;b</key><true/>")), false, 1},
      {"two children keys in one entry",
       plist(entry("R", "<key>IORegistryEntryChildren</key><array>" + child +
                            "</array><key>IORegistryEntryChildren</key><array/>")),
       false, 1},
      {"a key where a value belongs", plist(entry("R", "<key>K</key><key>V</key>")), false, 1},
      {"a tag with a space", plist(entry("R", "<key>K</key><true />")), false, 1},
      {"a DOCTYPE whose quotes run past its end",
       "<!DOCTYPE plist \"a\" \"b>\n" + plist(entry("R")).substr(kHead.find("<plist")), false, 0},
      {"trailing text after the plist", full + "junk", false, 2},
      {"a child without a class", plist(entry("R", "<key>IORegistryEntryChildren</key><array><dict/></array>")), false,
       0},
      {"children not an array", plist(entry("R", "<key>IORegistryEntryChildren</key><dict/>")), false, 0},
      {"a child that is not a dictionary",
       plist(entry("R", "<key>IORegistryEntryChildren</key><array><string>x</string></array>")), false, 0},
      {"an ID that is not an integer", plist(entry("R", "<key>IORegistryEntryID</key><string>1</string>")), false, 0},
      {"truncated", full.substr(0, full.size() / 2), false, 0},
      {"a text with an unknown entity", plist(entry("R", "<key>T</key><string>a &bogus; b</string>")), false, 0},
  };
  for (const auto& row : rows) {
    EXPECT_EQ(readXmlPlistEntries(row.xml).has_value(), row.streamed) << row.name;
    expectSameAnswer(row.xml, row.name);
    auto answer = parseIoregPlist(row.xml);
    EXPECT_EQ(answer.ok() ? answer->entries.size() : 0u, row.entries) << row.name;
  }
}

}  // namespace
}  // namespace tvx::os::snapshot
