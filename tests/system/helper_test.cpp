// SPDX-License-Identifier: MIT
// TVXHelper: raw texts to property values, the dictionary delta, date parsing.
#include <gtest/gtest.h>
#include <tarvex/helper.h>

#include <string>
#include <vector>

#include "support/row_name.h"

namespace {

using tvx::TypeID;
using tvx::testing::PrintTo;

std::vector<uint8_t> buffer(const std::string& text) {
  std::vector<uint8_t> bytes(text.begin(), text.end());
  bytes.push_back(0);
  return bytes;
}

std::optional<tvx::Value> rawValue(const std::string& text, TypeID kind) {
  return TVXHelper::rawValue(buffer(text), kind);
}

// Each kind reads the text its own way; the first matching kind decides.
struct RawRow {
  const char* name;
  std::string text;
  TypeID kind;
  std::optional<tvx::Value> expected;
};

class RawValue : public ::testing::TestWithParam<RawRow> {};

TEST_P(RawValue, ReadsTheRequestedKind) {
  const auto& row = GetParam();
  auto value = rawValue(row.text, row.kind);
  ASSERT_EQ(value.has_value(), row.expected.has_value()) << "found " << ::testing::PrintToString(value);
  if (!value) return;
  EXPECT_EQ(*value, *row.expected);
  if (const tvx::Number* n = value->asNumber()) {
    EXPECT_EQ(n->kind(), tvx::Number::Kind::SInt32) << "found " << ::testing::PrintToString(*n);
  }
}

const TypeID kBool = tvx::kBooleanTypeID;
const TypeID kNumber = tvx::kNumberTypeID;
const TypeID kString = tvx::kStringTypeID;
const TypeID kData = tvx::kDataTypeID;

tvx::Value bytes(std::vector<uint8_t> b) { return tvx::Data(std::move(b)); }
tvx::Value int32(int32_t v) { return tvx::Number::sint32(v); }

INSTANTIATE_TEST_SUITE_P(
    Rows, RawValue,
    ::testing::Values(
        RawRow{"boolTrue", "true", kBool, true}, RawRow{"boolFalse", "false", kBool, false},
        RawRow{"boolCapitalised", "True", kBool, std::nullopt}, RawRow{"boolOne", "1", kBool, std::nullopt},
        RawRow{"numberHex", "0x10", kNumber, int32(16)}, RawRow{"numberOctal", "010", kNumber, int32(8)},
        RawRow{"numberTrailingText", "12abc", kNumber, int32(12)}, RawRow{"numberNone", "abc", kNumber, int32(0)},
        RawRow{"numberNegative", "-5", kNumber, int32(-5)}, RawRow{"numberLeadingSpace", "  42", kNumber, int32(42)},
        RawRow{"numberLow32Bits", "4294967295", kNumber, int32(-1)},
        RawRow{"numberClamped", "99999999999999999999", kNumber, int32(-1)},
        RawRow{"string", "MacBookPro11,1", kString, "MacBookPro11,1"},
        RawRow{"stringNotUtf8", "a\xFF", kString, std::nullopt},
        RawRow{"dataEscapes", "%41%42Z", kData, bytes({0x41, 0x42, 0x5A})},
        RawRow{"dataLowerCaseHex", "%ff%0a", kData, bytes({0xFF, 0x0A})}, RawRow{"dataEmpty", "", kData, bytes({})},
        RawRow{"dataBadDigit", "%4G", kData, std::nullopt}, RawRow{"dataEndsInPercent", "ab%", kData, std::nullopt},
        RawRow{"dataEndsInOneDigit", "ab%4", kData, std::nullopt},
        RawRow{"otherKind", "true", tvx::kArrayTypeID, std::nullopt}),
    tvx::testing::RowName{});

TEST(RawValue, TheTextEndsAtTheFirstNul) {
  std::vector<uint8_t> raw{'%', '4', '1', 0, '%', 'z'};
  auto value = TVXHelper::rawValue(std::move(raw), kData);
  ASSERT_TRUE(value && value->asData());
  EXPECT_EQ(value->asData()->bytes, (std::vector<uint8_t>{0x41}));
}

TEST(RawValue, BufferWithoutTerminatorIsReadToItsEnd) {
  auto value = TVXHelper::rawValue(std::vector<uint8_t>{'t', 'r', 'u', 'e'}, kBool);
  ASSERT_TRUE(value && value->asBool());
  EXPECT_TRUE(*value->asBool());
}

// The data kind takes over the buffer's storage; a failure leaves the rewritten buffer with the caller.
TEST(RawValue, DataTakesOverTheBuffer) {
  std::vector<uint8_t> raw = buffer("%41BC");
  const uint8_t* storage = raw.data();
  auto value = TVXHelper::rawValue(std::move(raw), kData);
  ASSERT_TRUE(value && value->asData());
  EXPECT_EQ(value->asData()->bytes.data(), storage);
  EXPECT_EQ(value->asData()->bytes, (std::vector<uint8_t>{'A', 'B', 'C'}));
}

TEST(RawValue, FailedDecodingLeavesTheRewrittenBufferWithTheCaller) {
  std::vector<uint8_t> raw = buffer("%41%4G");
  EXPECT_FALSE(TVXHelper::rawValue(std::move(raw), kData));
  EXPECT_EQ(raw, buffer("A41%4G"));
}

TEST(RawValue, OtherKindsLeaveTheBufferUntouched) {
  std::vector<uint8_t> raw = buffer("%41");
  EXPECT_FALSE(TVXHelper::rawValue(std::move(raw), tvx::kDictionaryTypeID));
  EXPECT_EQ(raw, buffer("%41"));
}

TEST(TypeIdentifiers, AreDistinct) {
  std::vector<TypeID> ids{kBool, kNumber, kString, kData, tvx::kArrayTypeID, tvx::kDictionaryTypeID, tvx::kDateTypeID};
  std::sort(ids.begin(), ids.end());
  EXPECT_EQ(std::adjacent_find(ids.begin(), ids.end()), ids.end());
}

// The delta holds the second dictionary's entries whose keys the first lacks.
TEST(DeltaFromDictionary, KeepsOnlyKeysNewInTheSecond) {
  tvx::Dictionary first{{"k1", 1}, {"k2", 2}};
  tvx::Dictionary second{{"k2", 20}, {"k3", 30}};
  EXPECT_EQ(TVXHelper::deltaFromDictionary(&first, &second), (tvx::Dictionary{{"k3", 30}}));
}

TEST(DeltaFromDictionary, AbsentDictionariesHaveNoKeys) {
  tvx::Dictionary second{{"k2", 20}, {"k3", "x"}};
  EXPECT_EQ(TVXHelper::deltaFromDictionary(nullptr, &second), second);
  tvx::Dictionary first{{"k1", 1}};
  EXPECT_TRUE(TVXHelper::deltaFromDictionary(&first, nullptr).empty());
}

// Dates: the whole text must fit the pattern, in UTC, with English names, never leniently.
struct DateRow {
  const char* name;
  std::string text, pattern;
  std::optional<double> secondsSince1970;
};

class ParseDate : public ::testing::TestWithParam<DateRow> {};

TEST_P(ParseDate, ReadsByThePattern) {
  auto date = TVXHelper::parseDate(GetParam().text, GetParam().pattern);
  ASSERT_EQ(date.has_value(), GetParam().secondsSince1970.has_value()) << "found " << ::testing::PrintToString(date);
  if (date) {
    EXPECT_EQ(date->secondsSince1970, *GetParam().secondsSince1970);
  }
}

INSTANTIATE_TEST_SUITE_P(
    Rows, ParseDate,
    ::testing::Values(
        DateRow{"isoDay", "2015-03-11", "yyyy-MM-dd", 1426032000.0},
        DateRow{"englishMonthName", "11 March 2015 13:30", "d MMMM yyyy HH:mm", 1426080600.0},
        DateRow{"usSlashes", "03/11/2015", "MM/dd/yyyy", 1426032000.0},
        DateRow{"doesNotFit", "11.03.2015", "yyyy-MM-dd", std::nullopt},
        DateRow{"trailingText", "2015-03-11 extra", "yyyy-MM-dd", std::nullopt},
        DateRow{"noSuchDay", "2015-02-30", "yyyy-MM-dd", std::nullopt},
        DateRow{"germanMonthName", "11 M\xC3\xA4rz 2015", "d MMMM yyyy", std::nullopt},
        DateRow{"empty", "", "yyyy-MM-dd", std::nullopt},
        // ICU itself would die dividing by zero on a fractional second this long.
        DateRow{"overlongFractionalSecond", std::string(40, '8'), "S", std::nullopt},
        DateRow{"overlongFullwidthDigits",
                [] {
                  std::string digits;
                  for (int i = 0; i < 40; ++i) digits += "\xEF\xBC\x98";  // U+FF18 FULLWIDTH DIGIT EIGHT
                  return digits;
                }(),
                "S", std::nullopt},
        DateRow{"fractionalSecondWithExponent", "888888888888E88888888888888888888888", "S", std::nullopt},
        DateRow{"fractionalSecondWithSignedExponent", "888888888888e-88888888888888888888888", "S", std::nullopt},
        // Only one number must stay short: many digits in all, in numbers of their own, are a date.
        DateRow{"manyDigitsInSeparateNumbers", "1234567890123456789012345 2015-03-11",
                "'1234567890123456789012345' yyyy-MM-dd", 1426032000.0},
        // The platform's formatter reads two-digit years in 1950-2049, whatever today's date.
        DateRow{"twoDigitYear49", "01/01/49", "MM/dd/yy", 2493072000.0},
        DateRow{"twoDigitYear50", "01/01/50", "MM/dd/yy", -631152000.0},
        DateRow{"twoDigitYear46", "01/01/46", "MM/dd/yy", 2398377600.0},
        DateRow{"twoDigitYear99", "12/31/99", "MM/dd/yy", 946598400.0},
        DateRow{"fractionalSecondOfUsualLength", "2015-03-11 10:00:00.250", "yyyy-MM-dd HH:mm:ss.SSS", 1426068000.25}),
    tvx::testing::RowName{});

}  // namespace
