// SPDX-License-Identifier: MIT
// Names and texts of values: the version data, the name tables and the colour table entry by
// entry, the colour lookups, and TVX_Common's conversions between enumeration values and texts,
// version texts and the preferred language.
#include <gtest/gtest.h>
#include <tarvex/common.h>
#include <tarvex/names.h>
#include <tarvex/version.h>

#include <string>
#include <utility>
#include <vector>

#include "os/process_environment.h"
#include "support/row_name.h"
#include "support/scoped_source.h"

namespace {

TEST(VersionData, IdentificationTextAndNumber) {
  EXPECT_STREQ(TarvexVersionString, "@(#)PROGRAM:Tarvex  PROJECT:Tarvex-1\n");
  EXPECT_EQ(TarvexVersionNumber, 1.0);
}

template <class Enum>
std::vector<std::pair<int32_t, std::string>> entriesOf(const std::map<Enum, const char*>& table) {
  std::vector<std::pair<int32_t, std::string>> entries;
  for (const auto& [value, text] : table) entries.emplace_back(static_cast<int32_t>(value), text);
  return entries;
}

using Entries = std::vector<std::pair<int32_t, std::string>>;

// Every table holds exactly the listed entries, in value order; the family value 10 has none.
TEST(NameTables, HoldExactlyTheListedEntries) {
  EXPECT_EQ(entriesOf(TarvexDeviceFamilyStrings), (Entries{{0, "iMac"},
                                                           {1, "Mac Mini"},
                                                           {2, "Mac Pro"},
                                                           {3, "MacBook"},
                                                           {4, "MacBook Air"},
                                                           {5, "MacBook Pro"},
                                                           {6, "XServe"},
                                                           {7, "iPhone"},
                                                           {8, "iPad"},
                                                           {9, "iPod"},
                                                           {11, "Simulator"},
                                                           {12, "Unknown"}}));
  EXPECT_EQ(entriesOf(TarvexPlatformStrings), (Entries{{0, "iOS"}, {1, "OSX"}, {2, "watchOS"}, {3, "Unknown"}}));
  EXPECT_EQ(entriesOf(TarvexEndiannessStrings), (Entries{{0, "Little Endian"}, {1, "Big Endian"}, {2, "Unknown"}}));
  EXPECT_EQ(entriesOf(TarvexCPUVendorStrings), (Entries{{0, "GenuineIntel"}, {1, "AuthenticAMD"}, {2, "Unknown"}}));
  EXPECT_EQ(entriesOf(TarvexCPUArchesStrings), (Entries{{0, "x86"},
                                                        {1, "x86_64"},
                                                        {2, "PPC"},
                                                        {3, "PPC_64"},
                                                        {4, "i860"},
                                                        {5, "ARM"},
                                                        {6, "ARM_64"},
                                                        {7, "Unknown"}}));
}

TEST(ColorTable, HoldsExactlyTheNineHexTextsInByteOrder) {
  std::vector<std::pair<std::string, int32_t>> entries;
  for (const auto& [hex, color] : TarvexDeviceColorHexesReverse) entries.emplace_back(hex.value_or("<absent>"), color);
  EXPECT_EQ(entries, (std::vector<std::pair<std::string, int32_t>>{{"46abe0", 5},
                                                                   {"99989b", 2},
                                                                   {"Unknown", 9},
                                                                   {"a1e877", 6},
                                                                   {"d4c5b3", 3},
                                                                   {"d7d9d8", 4},
                                                                   {"f5f4f7", 1},
                                                                   {"faf189", 7},
                                                                   {"fe767a", 8}}));
}

TEST(CompareNSString, AbsentSortsBeforeEveryString) {
  CompareNSString less;
  EXPECT_TRUE(less(std::nullopt, std::string()));
  EXPECT_FALSE(less(std::string(), std::nullopt));
  EXPECT_FALSE(less(std::nullopt, std::nullopt));
  EXPECT_TRUE(less(std::string("Z"), std::string("a")));
}

// Colour lookups match exactly and never add an entry.
TEST(ColorLookup, MatchesCaseSensitivelyAndLeavesTheTableAlone) {
  EXPECT_EQ(colorFromString("46abe0"), TarvexDeviceColor46ABE0);
  EXPECT_EQ(colorFromString("Unknown"), TarvexDeviceColorUnknown);
  EXPECT_TRUE(colorDoesNotExists("46ABE0"));
  EXPECT_EQ(colorFromString("46ABE0"), TarvexDeviceColorNone);
  EXPECT_TRUE(colorDoesNotExists("46ABE0"));
  EXPECT_EQ(colorFromString(std::nullopt), TarvexDeviceColorNone);
  EXPECT_TRUE(colorDoesNotExists(std::nullopt));
  EXPECT_FALSE(colorDoesNotExists("fe767a"));
  EXPECT_EQ(TarvexDeviceColorHexesReverse.size(), 9u);
}

// ---- Conversions ----------------------------------------------------------------------------

using tvx::testing::PrintTo;

// Value to name: values past each bound (the Unknown values included), negative values and the
// unnamed family value 10 give absent.
TEST(ValueToName, NamesValuesUpToTheBound) {
  EXPECT_EQ(TVX_Common::platformToString(TarvexPlatformWatchOS), "watchOS");
  EXPECT_EQ(TVX_Common::familyToString(TarvexDeviceFamilySimulator), "Simulator");
  EXPECT_EQ(TVX_Common::familyToString(TarvexDeviceFamilyIMac), "iMac");
  EXPECT_EQ(TVX_Common::endiannessToString(TarvexEndiannessBig), "Big Endian");
  EXPECT_EQ(TVX_Common::cpuVendorToString(TarvexCPUVendorAMD), "AuthenticAMD");
  EXPECT_EQ(TVX_Common::cpuArchToString(TarvexCPUArchesARM_64), "ARM_64");
}

TEST(ValueToName, NeverAnswersUnknownOrAnUnnamedValue) {
  EXPECT_EQ(TVX_Common::platformToString(TarvexPlatformUnknown), std::nullopt);
  EXPECT_EQ(TVX_Common::familyToString(TarvexDeviceFamilyUnknown), std::nullopt);
  EXPECT_EQ(TVX_Common::endiannessToString(TarvexEndiannessUnknown), std::nullopt);
  EXPECT_EQ(TVX_Common::cpuVendorToString(TarvexCPUVendorUnknown), std::nullopt);
  EXPECT_EQ(TVX_Common::cpuArchToString(TarvexCPUArchesUnknown), std::nullopt);
  EXPECT_EQ(TVX_Common::familyToString(static_cast<TarvexDeviceFamily>(10)), std::nullopt);
  EXPECT_EQ(TVX_Common::familyToString(static_cast<TarvexDeviceFamily>(-1)), std::nullopt);
  EXPECT_EQ(TVX_Common::platformToString(static_cast<TarvexPlatform>(INT32_MIN)), std::nullopt);
  EXPECT_EQ(TarvexDeviceFamilyStrings.size(), 12u);
}

// Text to platform: "i" wins over "x"; watchOS is never produced.
struct PlatformRow {
  const char* name;
  std::optional<std::string> text;
  TarvexPlatform expected;
};

class StringToPlatform : public ::testing::TestWithParam<PlatformRow> {};

TEST_P(StringToPlatform, DecidesByLetters) {
  EXPECT_EQ(TVX_Common::stringToPlatform(GetParam().text), GetParam().expected);
}

INSTANTIATE_TEST_SUITE_P(Rows, StringToPlatform,
                         ::testing::Values(PlatformRow{"watchOS", "watchOS", TarvexPlatformUnknown},
                                           PlatformRow{"osx", "OSX", TarvexPlatformOSX},
                                           PlatformRow{"ios", "iOS", TarvexPlatformIOS},
                                           PlatformRow{"linuxHasAnI", "Linux", TarvexPlatformIOS},
                                           PlatformRow{"upperCaseX", "MAC OS X", TarvexPlatformOSX},
                                           PlatformRow{"empty", "", TarvexPlatformUnknown},
                                           PlatformRow{"absent", std::nullopt, TarvexPlatformUnknown}),
                         tvx::testing::RowName{});

// Text to family: the first rule that holds decides; "pro" with "book" comes before "pro".
struct FamilyRow {
  const char* name;
  std::optional<std::string> text;
  TarvexDeviceFamily expected;
};

class StringToFamily : public ::testing::TestWithParam<FamilyRow> {};

TEST_P(StringToFamily, FirstMatchingRuleDecides) {
  EXPECT_EQ(TVX_Common::stringToFamily(GetParam().text), GetParam().expected);
}

INSTANTIATE_TEST_SUITE_P(Rows, StringToFamily,
                         ::testing::Values(FamilyRow{"macBookProName", "MacBook Pro", TarvexDeviceFamilyMacBookPro},
                                           FamilyRow{"macMiniName", "Mac Mini", TarvexDeviceFamilyMacMini},
                                           FamilyRow{"macBookName", "MacBook", TarvexDeviceFamilyMacBook},
                                           FamilyRow{"iMacName", "iMac", TarvexDeviceFamilyIMac},
                                           FamilyRow{"iMacUpperCase", "IMAC", TarvexDeviceFamilyIMac},
                                           FamilyRow{"iMacModel", "iMac14,2", TarvexDeviceFamilyUnknown},
                                           FamilyRow{"macBookProModel", "MacBookPro11,3", TarvexDeviceFamilyMacBookPro},
                                           FamilyRow{"macBookAirModel", "MacBookAir7,2", TarvexDeviceFamilyMacBookAir},
                                           FamilyRow{"macminiModel", "Macmini6,2", TarvexDeviceFamilyMacMini},
                                           FamilyRow{"macProModel", "MacPro6,1", TarvexDeviceFamilyMacPro},
                                           FamilyRow{"macBookModel", "MacBook8,1", TarvexDeviceFamilyMacBook},
                                           FamilyRow{"macProBookWordOrder", "Mac Pro Book",
                                                     TarvexDeviceFamilyMacBookPro},
                                           FamilyRow{"macAlone", "Mac", TarvexDeviceFamilyUnknown},
                                           FamilyRow{"iPhoneName", "iPhone", TarvexDeviceFamilyIPhone},
                                           FamilyRow{"iPadName", "iPad", TarvexDeviceFamilyIPad},
                                           FamilyRow{"iPodName", "iPod", TarvexDeviceFamilyIPod},
                                           FamilyRow{"iPhoneModel", "iPhone10,3", TarvexDeviceFamilyUnknown},
                                           FamilyRow{"xserveName", "XServe", TarvexDeviceFamilyXServe},
                                           FamilyRow{"simulatorName", "Simulator", TarvexDeviceFamilySimulator},
                                           FamilyRow{"empty", "", TarvexDeviceFamilyUnknown},
                                           FamilyRow{"absent", std::nullopt, TarvexDeviceFamilyUnknown}),
                         tvx::testing::RowName{});

TEST(StringToFamily, EveryFamilyNameConvertsBackToItsValue) {
  for (const auto& [family, name] : TarvexDeviceFamilyStrings)
    EXPECT_EQ(TVX_Common::stringToFamily(name), family) << name;
}

// Version texts: up to three dot-separated parts read as unsigned decimals; missing parts are 0.
struct VersionRow {
  const char* name;
  std::optional<std::string> text;
  int64_t major, minor, patch;
};

class OsVersionFromString : public ::testing::TestWithParam<VersionRow> {};

TEST_P(OsVersionFromString, ReadsThreeParts) {
  TarvexOSVersion v = TVX_Common::osVersionFromString(GetParam().text);
  EXPECT_EQ(v.major, GetParam().major);
  EXPECT_EQ(v.minor, GetParam().minor);
  EXPECT_EQ(v.patch, GetParam().patch);
}

INSTANTIATE_TEST_SUITE_P(
    Rows, OsVersionFromString,
    ::testing::Values(VersionRow{"twoParts", "10.9", 10, 9, 0}, VersionRow{"fourParts", "10.11.6.1", 10, 11, 6},
                      VersionRow{"empty", "", 0, 0, 0}, VersionRow{"absent", std::nullopt, 0, 0, 0},
                      VersionRow{"lettersAfterDigits", "13b.4rc", 13, 4, 0},
                      VersionRow{"noDigitsInFront", "x1.2", 0, 2, 0}, VersionRow{"negativeIsNoNumber", "-5.3", 0, 3, 0},
                      VersionRow{"blanksAndPlus", " 12. +3", 12, 3, 0}, VersionRow{"emptyParts", "..7", 0, 0, 7},
                      VersionRow{"overflowSaturates", "99999999999999999999.1", INT64_MAX, 1, 0}),
    tvx::testing::RowName{});

// The preferred language is the first element of the user's list; no list or an empty one gives absent.
std::shared_ptr<tvx::os::Source> sourceWithDefaults(std::shared_ptr<tvx::os::UserDefaults> defaults) {
  auto source = std::make_shared<tvx::os::Source>();
  source->userDefaults = std::move(defaults);
  return source;
}

TEST(UserPreferredLanguages, AnswersTheFirstListedLanguage) {
  tvx::testing::ScopedSource guard(sourceWithDefaults(tvx::os::makeLanguageDefaults({"de-CH", "en-US"})));
  EXPECT_EQ(TVX_Common::userPreferredLanguages(), "de-CH");
}

TEST(UserPreferredLanguages, AbsentWithoutALanguage) {
  {
    tvx::testing::ScopedSource guard(sourceWithDefaults(tvx::os::makeLanguageDefaults({})));
    EXPECT_EQ(TVX_Common::userPreferredLanguages(), std::nullopt);
  }
  {
    tvx::testing::ScopedSource guard(sourceWithDefaults(std::make_shared<tvx::os::UserDefaultsTable>()));
    EXPECT_EQ(TVX_Common::userPreferredLanguages(), std::nullopt);
  }
  {
    tvx::testing::ScopedSource guard(sourceWithDefaults(nullptr));
    EXPECT_EQ(TVX_Common::userPreferredLanguages(), std::nullopt);
  }
  {
    tvx::Dictionary notAList{{"AppleLanguages", tvx::Value("en")}};
    tvx::testing::ScopedSource guard(sourceWithDefaults(std::make_shared<tvx::os::UserDefaultsTable>(notAList)));
    EXPECT_EQ(TVX_Common::userPreferredLanguages(), std::nullopt);
  }
}

}  // namespace
