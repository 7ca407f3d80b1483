// SPDX-License-Identifier: MIT
// Values written as XML plists read back, through the library's checked reader, to the same
// values: dates count from the plist epoch (2001-01-01) both ways, numbers keep integer or real,
// and what a plist cannot hold (an object reference) is left out.
#include <gtest/gtest.h>
#include <tarvex/plist.h>

#include <cstdint>
#include <string>

#include "plist/plist_reader.h"

namespace {

class Opaque : public tvx::Object {};

TEST(PlistWriter, WritesWhatReadsBack) {
  const tvx::Date dayAfterEpoch{978307200.0 + 86400.0};
  const tvx::Value value(tvx::Dictionary{{"when", dayAfterEpoch},
                                         {"count", tvx::Number::uint32(7)},
                                         {"ratio", tvx::Number::float64(0.5)},
                                         {"bytes", tvx::Data({1, 2})},
                                         {"items", tvx::Array{true, "text"}},
                                         {"object", tvx::ObjectRef(std::make_shared<Opaque>())}});
  const std::string xml = tvx::xmlPlistOf(value);
  EXPECT_NE(xml.find("<date>2001-01-02T00:00:00Z</date>"), std::string::npos) << xml;
  EXPECT_EQ(xml.find("object"), std::string::npos) << xml;

  auto read = tvx::plist::readPlist(xml);
  ASSERT_TRUE(read.ok()) << read.refusal().describe();
  plist_t top = read->get();
  EXPECT_EQ(tvx::plist::dateOf(plist_dict_get_item(top, "when")), dayAfterEpoch);
  EXPECT_EQ(plist_get_node_type(plist_dict_get_item(top, "count")), PLIST_UINT);
  EXPECT_EQ(plist_get_node_type(plist_dict_get_item(top, "ratio")), PLIST_REAL);
  EXPECT_EQ(tvx::plist::plistArrayItems(plist_dict_get_item(top, "items")).size(), 2u);
  EXPECT_EQ(tvx::plist::stringOf(tvx::plist::plistArrayItems(plist_dict_get_item(top, "items"))[1]), "text");
}

// A text XML cannot carry is kept byte for byte as <data>; a key, which must stay a text, gets
// U+FFFD for what XML cannot carry. Texts XML carries stay texts.
TEST(PlistWriter, WritesOnlyWellFormedXml) {
  struct Row {
    const char* name;
    std::string text;
    bool asData;
  };
  const Row rows[] = {
      {"plain text", "Bay B", false},
      {"UTF-8 beyond ASCII", "Temp\xc3\xa9rature", false},
      {"tab and line feed", "a\tb\nc", false},
      {"Latin-1 byte", "Temp\xe9rature", true},
      {"bytes that are no UTF-8", "Sens\xff\xfe", true},
      {"control byte",
       "Bay \x01"
       "A",
       true},
      {"carriage return", "a\rb", true},
      {"zero byte inside", std::string("a\0b", 3), true},
      {"U+FFFE, no XML character", "\xef\xbf\xbe", true},
  };
  for (const auto& r : rows) {
    const std::string xml = tvx::xmlPlistOf(tvx::Dictionary{{"value", r.text}});
    auto read = tvx::plist::readPlist(xml);
    ASSERT_TRUE(read.ok()) << r.name;
    plist_t item = plist_dict_get_item(read->get(), "value");
    ASSERT_NE(item, nullptr) << r.name;
    if (!r.asData) {
      EXPECT_EQ(tvx::plist::stringOf(item), r.text) << r.name;
      continue;
    }
    ASSERT_EQ(plist_get_node_type(item), PLIST_DATA) << r.name;
    uint64_t length = 0;
    const char* bytes = plist_get_data_ptr(item, &length);
    EXPECT_EQ(std::string(bytes, length), r.text) << r.name;
  }
  const std::string xml = tvx::xmlPlistOf(tvx::Dictionary{{"k\xff\x01", true}});
  EXPECT_NE(xml.find("<key>k\xef\xbf\xbd\xef\xbf\xbd</key>"), std::string::npos) << xml;
}

}  // namespace
