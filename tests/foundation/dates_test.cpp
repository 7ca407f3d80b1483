// SPDX-License-Identifier: MIT
// Calendar days in the local time zone.
#include "foundation/dates.h"

#include <gtest/gtest.h>

#include "support/row_name.h"
#include "support/scoped_time_zone.h"

namespace {

using tvx::testing::PrintTo;
using tvx::testing::ScopedTimeZone;

std::string startText(int64_t year, int64_t month, int64_t day) {
  const auto date = tvx::startOfLocalDay(year, month, day);
  return date ? tvx::iso8601LocalText(*date) : "<absent>";
}

// The start of a day is local midnight, whatever offset the zone has on that day.
TEST(StartOfLocalDay, IsLocalMidnightWithTheDaysOffset) {
  {
    ScopedTimeZone zone(tvx::testing::kBerlinZone);
    EXPECT_EQ(startText(2013, 6, 13), "2013-06-13T00:00:00+02:00");
    EXPECT_EQ(startText(2013, 1, 13), "2013-01-13T00:00:00+01:00");
  }
  {
    ScopedTimeZone zone(tvx::testing::kNewYorkZone);
    EXPECT_EQ(startText(2015, 3, 11), "2015-03-11T00:00:00-04:00");
  }
  {
    ScopedTimeZone zone(tvx::testing::kIndiaZone);
    EXPECT_EQ(startText(2013, 10, 31), "2013-10-31T00:00:00+05:30");
  }
  ScopedTimeZone zone("UTC0");
  EXPECT_EQ(tvx::startOfLocalDay(2013, 6, 13)->secondsSince1970, 1371081600.0);
}

// Numbers that name no day give no date rather than a neighbouring one.
struct DayRow {
  const char* name;
  int64_t year, month, day;
  bool exists;
};

class StartOfLocalDayRows : public ::testing::TestWithParam<DayRow> {};

TEST_P(StartOfLocalDayRows, ExistsOnlyForRealDays) {
  ScopedTimeZone zone("UTC0");
  const DayRow& r = GetParam();
  const auto start = tvx::startOfLocalDay(r.year, r.month, r.day);
  EXPECT_EQ(start.has_value(), r.exists) << "found " << ::testing::PrintToString(start);
}

INSTANTIATE_TEST_SUITE_P(
    Days, StartOfLocalDayRows,
    ::testing::Values(DayRow{"ordinary", 2013, 10, 31, true}, DayRow{"leap_day_of_leap_year", 2016, 2, 29, true},
                      DayRow{"far_future_year", 4017, 1, 2, true},
                      DayRow{"leap_day_of_common_year", 2015, 2, 29, false}, DayRow{"month_zero", 2015, 0, 11, false},
                      DayRow{"month_thirteen", 2015, 13, 1, false}, DayRow{"day_zero", 2015, 3, 0, false},
                      DayRow{"thirty_first_of_april", 2015, 4, 31, false},
                      DayRow{"year_beyond_the_calendar", 40000, 1, 1, false},
                      DayRow{"year_far_beyond_64_bits", INT64_MAX, 1, 1, false}),
    tvx::testing::RowName());

// A day counts once the clock has come round to the starting time again; a short day (the switch
// to summer time) is still a whole day.
TEST(WholeDaysBetween, CountsCalendarDaysNotMultiplesOf24Hours) {
  ScopedTimeZone zone(tvx::testing::kBerlinZone);
  const tvx::Date start = *tvx::startOfLocalDay(2013, 3, 30);
  const auto at = [&](double hours) { return tvx::Date{start.secondsSince1970 + hours * 3600}; };
  EXPECT_EQ(tvx::wholeDaysBetween(start, start), 0);
  EXPECT_EQ(tvx::wholeDaysBetween(start, at(23.5)), 0);
  EXPECT_EQ(tvx::wholeDaysBetween(start, at(47)), 2);  // 31 March has 23 hours
  EXPECT_EQ(tvx::wholeDaysBetween(start, at(46.5)), 1);
  EXPECT_EQ(tvx::wholeDaysBetween(start, at(-1)), 0);
  EXPECT_EQ(tvx::wholeDaysBetween(start, at(-24)), -1);
  EXPECT_EQ(tvx::wholeDaysBetween(start, tvx::Date{1e300}), std::nullopt);
}

TEST(Iso8601LocalText, WritesTheOffsetOfTheInstant) {
  ScopedTimeZone zone(tvx::testing::kNewYorkZone);
  EXPECT_EQ(tvx::iso8601LocalText(tvx::Date{0}), "1969-12-31T19:00:00-05:00");
  EXPECT_EQ(tvx::iso8601LocalText(tvx::Date{1e300}), "");
}

}  // namespace
