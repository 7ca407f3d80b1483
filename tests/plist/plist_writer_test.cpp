// SPDX-License-Identifier: MIT
// Values written as XML plists read back, through the library's checked reader, to the same
// values: dates count from the plist epoch (2001-01-01) both ways, numbers keep integer or real,
// and what a plist cannot hold (an object reference) is left out.
#include <gtest/gtest.h>
#include <tarvex/plist.h>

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

}  // namespace
