// The name tables and the colour table, entry by entry, and the colour lookups.
#include <tarvex/names.h>

#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

namespace {

template <class Enum>
std::vector<std::pair<int32_t, std::string>> entriesOf(const std::map<Enum, const char*>& table) {
  std::vector<std::pair<int32_t, std::string>> entries;
  for (const auto& [value, text] : table) entries.emplace_back(static_cast<int32_t>(value), text);
  return entries;
}

using Entries = std::vector<std::pair<int32_t, std::string>>;

// Every table holds exactly the listed entries, in value order; the family value 10 has none.
TEST(NameTables, HoldExactlyTheListedEntries) {
  EXPECT_EQ(entriesOf(TarvexDeviceFamilyStrings),
            (Entries{{0, "iMac"}, {1, "Mac Mini"}, {2, "Mac Pro"}, {3, "MacBook"}, {4, "MacBook Air"},
                     {5, "MacBook Pro"}, {6, "XServe"}, {7, "iPhone"}, {8, "iPad"}, {9, "iPod"},
                     {11, "Simulator"}, {12, "Unknown"}}));
  EXPECT_EQ(entriesOf(TarvexPlatformStrings), (Entries{{0, "iOS"}, {1, "OSX"}, {2, "watchOS"}, {3, "Unknown"}}));
  EXPECT_EQ(entriesOf(TarvexEndiannessStrings), (Entries{{0, "Little Endian"}, {1, "Big Endian"}, {2, "Unknown"}}));
  EXPECT_EQ(entriesOf(TarvexCPUVendorStrings), (Entries{{0, "GenuineIntel"}, {1, "AuthenticAMD"}, {2, "Unknown"}}));
  EXPECT_EQ(entriesOf(TarvexCPUArchesStrings),
            (Entries{{0, "x86"}, {1, "x86_64"}, {2, "PPC"}, {3, "PPC_64"}, {4, "i860"}, {5, "ARM"}, {6, "ARM_64"},
                     {7, "Unknown"}}));
}

TEST(ColorTable, HoldsExactlyTheNineHexTextsInByteOrder) {
  std::vector<std::pair<std::string, int32_t>> entries;
  for (const auto& [hex, color] : TarvexDeviceColorHexesReverse) entries.emplace_back(hex.value_or("<absent>"), color);
  EXPECT_EQ(entries, (std::vector<std::pair<std::string, int32_t>>{{"46abe0", 5}, {"99989b", 2}, {"Unknown", 9},
                                                                   {"a1e877", 6}, {"d4c5b3", 3}, {"d7d9d8", 4},
                                                                   {"f5f4f7", 1}, {"faf189", 7}, {"fe767a", 8}}));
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

}  // namespace
