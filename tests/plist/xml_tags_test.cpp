// SPDX-License-Identifier: MIT
// Tags are read as libplist reads them: a name runs to a blank, '/' or '>', so attributes and
// blanks do not change what a tag names; only `<name>`, `</name>` and `<name/>` are plain; a tag
// whose name the bytes cut off, or that another '<' interrupts, is no tag.
#include "plist/xml_tags.h"

#include <gtest/gtest.h>

#include <string>

#include "support/row_name.h"

namespace {

struct TagRow {
  const char* name;
  const char* xml;  // the tag starts at offset 0
  bool isTag;
  const char* tagName;
  bool closing;
  bool plain;       // <name> or </name>
  bool plainEmpty;  // <name/>
};
using tvx::testing::PrintTo;

const TagRow kTags[] = {
    {"open", "<dict>", true, "dict", false, true, false},
    {"close", "</array>", true, "array", true, true, false},
    {"empty", "<dict/>", true, "dict", false, false, true},
    {"blankBeforeEnd", "<array >", true, "array", false, false, false},
    {"attribute", "<array id=\"1\">", true, "array", false, false, false},
    {"emptyWithBlank", "<dict />", true, "dict", false, false, false},
    {"longerName", "<dictionary>", true, "dictionary", false, true, false},
    {"cutOff", "<key", false, "", false, false, false},
    {"interrupted", "<ke<key>", false, "", false, false, false},
};

class XmlTags : public ::testing::TestWithParam<TagRow> {};

TEST_P(XmlTags, ReadAsLibplistReadsThem) {
  const TagRow& row = GetParam();
  const std::string xml = row.xml;
  const auto tag = tvx::plist::xmlTagAt(xml, 0);
  ASSERT_EQ(tag.has_value(), row.isTag);
  if (!tag) return;
  EXPECT_EQ(tag->name, row.tagName);
  EXPECT_EQ(tag->closing, row.closing);
  EXPECT_EQ(tag->plain(), row.plain);
  EXPECT_EQ(tvx::plist::isPlainEmpty(xml, *tag), row.plainEmpty);
}

INSTANTIATE_TEST_SUITE_P(Rows, XmlTags, ::testing::ValuesIn(kTags), tvx::testing::RowName());

// A text element ends at its own closing tag, whatever markup stands between; comments and CDATA
// end at their closing marks, or with the bytes when they are not closed. libplist reads `<!-->`
// as a comment still open, so the close is looked for after the opening mark.
TEST(XmlTagTexts, EndAtTheirClosingMarks) {
  const std::string key = "<key>a<!-- b -->c</key>";
  const auto tag = tvx::plist::xmlTagAt(key, 0);
  ASSERT_TRUE(tag);
  EXPECT_EQ(tvx::plist::textElementEnd(key, *tag), key.size() - 6);
  EXPECT_EQ(tvx::plist::textElementEnd("<key>a", *tvx::plist::xmlTagAt("<key>a", 0)), std::nullopt);
  EXPECT_EQ(tvx::plist::pastComment("<!--> <dict> -->x", 0), 16u);
  EXPECT_EQ(tvx::plist::pastComment("<!-- open", 0), 9u);
  EXPECT_EQ(tvx::plist::pastComment("<dict>", 0), std::nullopt);
  EXPECT_EQ(tvx::plist::pastCData("<![CDATA[<dict>]]><dict>", 0), 18u);
}

}  // namespace
