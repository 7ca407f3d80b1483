// The figures derived from the battery's raw values.
#include <gtest/gtest.h>

#include <climits>

#include "reports/battery_figures.h"

namespace {

using tvx::reports::batteryHealth;

// Health is the full-charge capacity in whole percent of the design capacity, truncated; with no
// design capacity there is nothing to compare with.
TEST(BatteryHealth, IsTheTruncatedPercentage) {
  EXPECT_EQ(batteryHealth(5000, 5500), tvx::Number::sint32(90));
  EXPECT_EQ(batteryHealth(5500, 5500), tvx::Number::sint32(100));
  EXPECT_EQ(batteryHealth(6000, 5500), tvx::Number::sint32(109));
  EXPECT_EQ(batteryHealth(0, 5500), tvx::Number::sint32(0));
  EXPECT_EQ(batteryHealth(5000, 0), std::nullopt);
  EXPECT_EQ(batteryHealth(INT32_MAX, 1), tvx::Number::sint64(int64_t{100} * INT32_MAX));
}

TEST(BatteryTemperatureAndPower, ConvertToCelsiusAndWatts) {
  EXPECT_DOUBLE_EQ(tvx::reports::batteryTemperature(3042).doubleValue(), 30.42);
  EXPECT_DOUBLE_EQ(tvx::reports::batteryPower(-1500, 12000).doubleValue(), -18.0);
  EXPECT_DOUBLE_EQ(tvx::reports::batteryPower(2000, 12600).doubleValue(), 25.2);
  EXPECT_TRUE(tvx::reports::batteryPower(0, 0).isFloating());
}

}  // namespace
