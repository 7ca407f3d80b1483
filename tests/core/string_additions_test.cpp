// SPDX-License-Identifier: MIT
// The string additions: byte and wide conversions, affix removal, replacement, case-folded containment.
#include <gtest/gtest.h>
#include <tarvex/string_additions.h>

#include <string>

#include "support/row_name.h"

namespace {

using tvx::testing::PrintTo;

using namespace std::string_literals;

// "😀" lies outside the basic plane: four UTF-8 bytes, one wide unit, two UTF-16 units.
const std::string kGrin = "\xF0\x9F\x98\x80";

// Byte strings become strings up to their first NUL; ill-formed UTF-8 gives absent.
struct ByteStringRow {
  const char* name;
  std::string bytes;
  std::optional<std::string> expected;
};

class StringWithSTDString : public ::testing::TestWithParam<ByteStringRow> {};

TEST_P(StringWithSTDString, DecodesUpToTheFirstNul) {
  EXPECT_EQ(tvx::stringWithSTDString(GetParam().bytes), GetParam().expected);
}

INSTANTIATE_TEST_SUITE_P(Rows, StringWithSTDString,
                         ::testing::Values(ByteStringRow{"plain", "MacBookPro11,1", "MacBookPro11,1"},
                                           ByteStringRow{"nulInside", "abc\0def"s, "abc"},
                                           ByteStringRow{"empty", "", ""},
                                           ByteStringRow{"outsideBasicPlane", "a" + kGrin, "a" + kGrin},
                                           ByteStringRow{"loneContinuationByte", "ab\x80", std::nullopt},
                                           ByteStringRow{"overlongSlash", "\xC0\xAF", std::nullopt},
                                           ByteStringRow{"encodedSurrogate", "\xED\xA0\x80", std::nullopt},
                                           ByteStringRow{"aboveUnicode", "\xF4\x90\x80\x80", std::nullopt},
                                           ByteStringRow{"truncatedSequence", "\xE2\x82", std::nullopt},
                                           ByteStringRow{"invalidAfterNulIsIgnored", "ok\0\xFF"s, "ok"}),
                         tvx::testing::RowName{});

// Wide strings take every unit, NUL included; a unit that is no scalar value gives absent.
TEST(StringWithSTDwString, TakesEveryUnitIncludingNul) {
  EXPECT_EQ(tvx::stringWithSTDwString(L"a\0b"s), "a\0b"s);
  EXPECT_EQ(tvx::stringWithSTDwString(std::wstring{wchar_t(0x1F600)}), kGrin);
  EXPECT_EQ(tvx::stringWithSTDwString(L""), "");
}

TEST(StringWithSTDwString, RefusesUnitsThatAreNoCodePoint) {
  EXPECT_EQ(tvx::stringWithSTDwString(std::wstring{L'a', wchar_t(0xD800)}), std::nullopt);
  EXPECT_EQ(tvx::stringWithSTDwString(std::wstring{wchar_t(0x110000)}), std::nullopt);
}

TEST(GetwString, CodePointOutsideBasicPlaneIsOneUnitAndRoundTrips) {
  std::wstring wide = tvx::getwString(kGrin);
  ASSERT_EQ(wide.size(), 1u);
  EXPECT_EQ(static_cast<uint32_t>(wide[0]), 0x1F600u);
  EXPECT_EQ(tvx::stringWithSTDwString(wide), kGrin);
}

TEST(GetwString, IllFormedReceiverGivesEmpty) { EXPECT_TRUE(tvx::getwString("a\xFF").empty()); }

TEST(GetString, EndsAtTheFirstNulCharacter) {
  EXPECT_EQ(tvx::getString("abc\0def"s), "abc");
  EXPECT_EQ(tvx::getString("x" + kGrin), "x" + kGrin);
  EXPECT_EQ(tvx::getString("a\xFF"), "");
}

TEST(EncodingIdentifier, IsUtf32LittleEndianInTheStringClassNumbering) { EXPECT_EQ(kEncoding_wchar_t, 0x9C000100u); }

// Prefix and suffix removal: exact and case-sensitive, at most one copy, the receiver itself when
// nothing matches, whole characters also outside the basic plane.
struct AffixRow {
  const char* name;
  std::string receiver;
  std::string affix;
  std::optional<std::string> withoutPrefix;
  std::optional<std::string> withoutSuffix;
};

class Affixes : public ::testing::TestWithParam<AffixRow> {};

TEST_P(Affixes, RemoveOneCopy) {
  const auto& row = GetParam();
  EXPECT_EQ(tvx::removePrefix(row.receiver, row.affix), row.withoutPrefix);
  EXPECT_EQ(tvx::removeSuffix(row.receiver, row.affix), row.withoutSuffix);
}

INSTANTIATE_TEST_SUITE_P(
    Rows, Affixes,
    ::testing::Values(AffixRow{"macPrefix", "MacBookPro5,1", "Mac", "BookPro5,1", "MacBookPro5,1"},
                      AffixRow{"caseMatters", "MacBookPro5,1", "mac", "MacBookPro5,1", "MacBookPro5,1"},
                      AffixRow{"emptyAffix", "abc", "", "abc", "abc"}, AffixRow{"wholeReceiver", "abc", "abc", "", ""},
                      AffixRow{"oneCopyOnly", "zzxyzz", "z", "zxyzz", "zzxyz"},
                      AffixRow{"longerThanReceiver", "ab", "abc", "ab", "ab"},
                      AffixRow{"outsideBasicPlane", kGrin + "x" + kGrin, kGrin, "x" + kGrin, kGrin + "x"},
                      AffixRow{"illFormedReceiver", "ab\xFF", "a", std::nullopt, std::nullopt},
                      AffixRow{"illFormedAffix", "ab", "\xFF", std::nullopt, std::nullopt}),
    tvx::testing::RowName{});

// Replacement: from the start, non-overlapping, the inserted text never searched again.
struct ReplaceRow {
  const char* name;
  std::string receiver, find, replacement;
  std::optional<std::string> expected;
};

class ReplaceString : public ::testing::TestWithParam<ReplaceRow> {};

TEST_P(ReplaceString, ReplacesEveryOccurrence) {
  const auto& row = GetParam();
  EXPECT_EQ(tvx::replaceString(row.receiver, row.find, row.replacement), row.expected);
}

INSTANTIATE_TEST_SUITE_P(Rows, ReplaceString,
                         ::testing::Values(ReplaceRow{"nonOverlapping", "aaa", "aa", "b", "ba"},
                                           ReplaceRow{"noRescan", "aa", "a", "aa", "aaaa"},
                                           ReplaceRow{"caseSensitive", "Aa", "a", "b", "Ab"},
                                           ReplaceRow{"nothingFound", "abc", "x", "y", "abc"},
                                           ReplaceRow{"emptyFind", "abc", "", "y", "abc"},
                                           ReplaceRow{"removal", "a-b-c", "-", "", "abc"},
                                           ReplaceRow{"illFormed", "a\xFF", "a", "b", std::nullopt}),
                         tvx::testing::RowName{});

// Containment ignores case by Unicode case folding; an empty needle is found nowhere.
struct ContainsRow {
  const char* name;
  std::string receiver, needle;
  bool expected;
};

class ContainsString : public ::testing::TestWithParam<ContainsRow> {};

TEST_P(ContainsString, FoldsCase) {
  EXPECT_EQ(tvx::containsString(GetParam().receiver, GetParam().needle), GetParam().expected);
}

INSTANTIATE_TEST_SUITE_P(Rows, ContainsString,
                         ::testing::Values(ContainsRow{"asciiAnyCase", "MacBookAir5,2", "AIR", true},
                                           ContainsRow{"asciiLower", "MacBookAir5,2", "air", true},
                                           ContainsRow{"emptyNeedle", "MacBookAir5,2", "", false},
                                           ContainsRow{"absentNeedle", "MacBookAir5,2", "pro", false},
                                           ContainsRow{"sharpSFoldsToSs", "STRASSE",
                                                       "stra\xC3\x9F"
                                                       "e",
                                                       true},
                                           ContainsRow{"greekFinalSigma", "\xCE\xA3\xCE\x9F\xCE\xA3", "\xCF\x82", true},
                                           ContainsRow{"kelvinSignIsK",
                                                       "\xE2\x84\xAA"
                                                       "elvin",
                                                       "kel", true},
                                           ContainsRow{"illFormedReceiver", "air\xFF", "air", false}),
                         tvx::testing::RowName{});

}  // namespace
