// SPDX-License-Identifier: MIT
// The Mac model table: lookups of identifiers as the kernel and the registry give them, and every
// row of the data file as the library answers it.
#include <gtest/gtest.h>
#include <tarvex/common.h>
#include <tarvex/mac_models.h>

#include <cctype>
#include <filesystem>
#include <fstream>
#include <optional>
#include <set>
#include <string>

#include "support/row_name.h"

namespace {

// The family names of the rules are spelled "Mac Mini" and "XServe".
std::string lowered(std::string text) {
  for (char& c : text) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return text;
}

struct LookupRow {
  const char* name;
  std::string identifier;
  std::optional<std::string> modelName;
  std::optional<std::string> family;
};

// Exact identifiers, zero bytes at the end ignored; an identifier used for several models names
// them all, oldest first; anything else has no entry.
const LookupRow kLookupRows[] = {
    {"AppleSiliconLaptop", "MacBookAir10,1", "MacBook Air (M1, 2020)", "MacBook Air"},
    {"MacNumberedLaptop", "Mac14,6", "MacBook Pro (16-inch, 2023)", "MacBook Pro"},
    {"MacNumberedDesktop", "Mac13,1", "Mac Studio (2022)", "Mac Studio"},
    {"IntelIMac", "iMac16,1", "iMac (21.5-inch, Late 2015)", "iMac"},
    {"FromRegistryData", std::string("Mac14,2\0", 8), "MacBook Air (M2, 2022)", "MacBook Air"},
    {"SeveralModels", "MacBookPro11,1",
     "MacBook Pro (Retina, 13-inch, Late 2013) / MacBook Pro (Retina, 13-inch, Mid 2014)", "MacBook Pro"},
    {"Xserve", "Xserve3,1", "Xserve (Early 2009)", "Xserve"},
    {"OtherCase", "macbookair10,1", std::nullopt, std::nullopt},
    {"FamilyOnly", "MacBookAir", std::nullopt, std::nullopt},
    {"Unknown", "Mac99,1", std::nullopt, std::nullopt},
    {"Empty", "", std::nullopt, std::nullopt},
};

class MacModelLookup : public ::testing::TestWithParam<LookupRow> {};

TEST_P(MacModelLookup, AnswersTheTable) {
  const auto model = macModelFromIdentifier(GetParam().identifier);
  EXPECT_EQ(model ? std::optional(model->name) : std::nullopt, GetParam().modelName);
  EXPECT_EQ(model ? std::optional(model->family) : std::nullopt, GetParam().family);
}

INSTANTIATE_TEST_SUITE_P(Identifiers, MacModelLookup, ::testing::ValuesIn(kLookupRows), tvx::testing::RowName());

// Each row of data/mac-models.txt is in the library; its name starts with its family (a row whose
// columns were swapped would not), and the family is one of the product lines. Where the family
// rules of the model identifier answer, they agree with the table, but for the iMac Pro, which
// the rules take for a Mac Pro (their "pro" without "book").
TEST(MacModelTable, HoldsEveryRowOfItsDataFile) {
  const std::set<std::string> families = {"MacBook",  "MacBook Air", "MacBook Pro", "iMac",  "iMac Pro",
                                          "Mac mini", "Mac Studio",  "Mac Pro",     "Xserve"};
  std::ifstream data(std::filesystem::path(TARVEX_DATA_DIR) / "mac-models.txt");
  ASSERT_TRUE(data) << "no data/mac-models.txt at " << TARVEX_DATA_DIR;
  int rows = 0;
  for (std::string line; std::getline(data, line);) {
    if (line.empty() || line[0] == '#') continue;
    ++rows;
    const std::string identifier = line.substr(0, line.find(" | "));
    const std::string family = line.substr(identifier.size() + 3, line.rfind(" | ") - identifier.size() - 3);
    const std::string name = line.substr(line.rfind(" | ") + 3);
    const auto model = macModelFromIdentifier(identifier);
    ASSERT_TRUE(model) << line;
    EXPECT_NE(model->name.find(name), std::string::npos) << line;
    EXPECT_EQ(model->family, family) << line;
    EXPECT_TRUE(families.contains(family)) << line;
    EXPECT_EQ(name.rfind(family + " (", 0), 0u) << line;
    const auto ruled = TVX_Common::familyToString(TVX_Common::stringToFamily(identifier));
    if (ruled && family != "iMac Pro") {
      EXPECT_EQ(lowered(*ruled), lowered(family)) << line;
    }
  }
  EXPECT_GT(rows, 150);
}

}  // namespace
