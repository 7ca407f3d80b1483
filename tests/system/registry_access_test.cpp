// SPDX-License-Identifier: MIT
// The property values the registry-backed reports read: texts held in registry data values, the
// boot ROM's release date and the battery's manufacture date.
#include "system/registry_access.h"

#include <gtest/gtest.h>

#include "foundation/dates.h"
#include "support/row_name.h"
#include "support/scoped_time_zone.h"

namespace {

using tvx::Data;
using tvx::Value;
using tvx::system::textFromData;

// Data bytes become text as they are: a stored terminating zero stays the last character.
TEST(TextFromData, KeepsEveryByteOfTheData) {
  const Value withNul(Data::fromText(std::string_view("MacBookPro11,1\0", 15)));
  EXPECT_EQ(textFromData(&withNul), std::string("MacBookPro11,1\0", 15));
  const Value bare(Data::fromText("Mac-F2238BAE"));
  EXPECT_EQ(textFromData(&bare), "Mac-F2238BAE");
  const Value empty(Data{});
  EXPECT_EQ(textFromData(&empty), "");
}

TEST(TextFromData, TakesAStringAsItIs) {
  const Value text("MacBookPro11,1");
  EXPECT_EQ(textFromData(&text), "MacBookPro11,1");
}

// What cannot be a text gives none: a missing value, another kind, bytes that are not UTF-8.
TEST(TextFromData, AbsentForWhatIsNoText) {
  EXPECT_EQ(textFromData(nullptr), std::nullopt);
  const Value number(tvx::Number::sint32(7));
  EXPECT_EQ(textFromData(&number), std::nullopt);
  const Value broken(Data({0x4d, 0x61, 0xff, 0x63}));
  EXPECT_EQ(textFromData(&broken), std::nullopt);
  const Value truncated(Data({0x41, 0xc3}));
  EXPECT_EQ(textFromData(&truncated), std::nullopt);
}

// ---- Packed dates ---------------------------------------------------------------------------

using tvx::testing::PrintTo;
using tvx::testing::ScopedTimeZone;

std::string text(const std::optional<tvx::Date>& date) { return date ? tvx::iso8601LocalText(*date) : "<absent>"; }

// month/day/two-digit year, at the start of that day in the local zone, or a whole year of four
// digits as it stands; a text that does not hold three pieces, or whose pieces name no day, gives
// no date.
struct ReleaseRow {
  const char* name;
  std::string text;
  const char* date;
};

class RomReleaseDate : public ::testing::TestWithParam<ReleaseRow> {};

TEST_P(RomReleaseDate, StartsTheDayInTheLocalZone) {
  ScopedTimeZone zone(tvx::testing::kBerlinZone);
  EXPECT_EQ(text(tvx::system::romReleaseDate(GetParam().text)), GetParam().date);
}

INSTANTIATE_TEST_SUITE_P(
    Texts, RomReleaseDate,
    ::testing::Values(ReleaseRow{"two_digit_year", "10/31/13", "2013-10-31T00:00:00+01:00"},
                      ReleaseRow{"stored_with_nul", std::string("06/13/13\0", 9), "2013-06-13T00:00:00+02:00"},
                      ReleaseRow{"four_digit_year_stands", "09/04/2015", "2015-09-04T00:00:00+02:00"},
                      ReleaseRow{"three_digit_year_is_short", "1/2/017", "2017-01-02T00:00:00+01:00"},
                      ReleaseRow{"extra_pieces_ignored", "10/31/13/x", "2013-10-31T00:00:00+01:00"},
                      ReleaseRow{"two_pieces", "10/31", "<absent>"}, ReleaseRow{"one_piece", "103113", "<absent>"},
                      ReleaseRow{"empty", "", "<absent>"}, ReleaseRow{"month_thirteen", "13/01/13", "<absent>"},
                      ReleaseRow{"empty_pieces", "//", "<absent>"},
                      ReleaseRow{"year_too_large", "1/1/9223372036854775807", "<absent>"},
                      ReleaseRow{"year_too_large_behind_a_line_feed", "1/1/\n9223372036854775807", "<absent>"},
                      ReleaseRow{"year_too_large_behind_a_sign", "1/1/+9223372036854775807", "<absent>"},
                      ReleaseRow{"short_year_behind_a_line_feed", "10/31/\n13", "2013-10-31T00:00:00+01:00"}),
    tvx::testing::RowName());

// The Smart Battery Data packing: year since 1980 above bit 8, month in bits 5-8, day in 0-4.
// A battery that stored no month or day has no date.
struct PackedRow {
  const char* name;
  uint32_t packed;
  const char* date;
};

class BatteryManufactureDate : public ::testing::TestWithParam<PackedRow> {};

TEST_P(BatteryManufactureDate, UnpacksYearMonthDay) {
  ScopedTimeZone zone("UTC0");
  EXPECT_EQ(text(tvx::system::batteryManufactureDate(GetParam().packed)), GetParam().date);
}

INSTANTIATE_TEST_SUITE_P(Values, BatteryManufactureDate,
                         ::testing::Values(PackedRow{"march_2015", 18027, "2015-03-11T00:00:00+00:00"},
                                           PackedRow{"first_day", (1u << 5) | 1u, "1980-01-01T00:00:00+00:00"},
                                           PackedRow{"absent_value", 0, "<absent>"},
                                           PackedRow{"month_zero", (35u << 9) | 11u, "<absent>"},
                                           PackedRow{"day_zero", (35u << 9) | (3u << 5), "<absent>"},
                                           PackedRow{"month_fifteen", (35u << 9) | (15u << 5) | 1u, "<absent>"},
                                           PackedRow{"year_beyond_the_calendar", 0xFFFFFE21u, "<absent>"}),
                         tvx::testing::RowName());

}  // namespace
