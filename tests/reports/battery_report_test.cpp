// SPDX-License-Identifier: MIT
// The battery report on hand-made machines: the values it reads, the figures it derives, the
// machines it refuses, and what a refresh keeps.
#include "reports/battery_report.h"

#include <gtest/gtest.h>
#include <tarvex/battery_report.h>
#include <tarvex/errors.h>

#include <climits>

#include "foundation/dates.h"
#include "os/fault_injection.h"
#include "os/registry.h"
#include "support/handle_leak_check.h"
#include "support/mac_fixture.h"
#include "support/row_name.h"
#include "support/scoped_source.h"
#include "support/scoped_time_zone.h"

namespace {

using tvx::Number;
using tvx::testing::MacShape;
using tvx::testing::PrintTo;
namespace faults = tvx::os::faults;

class BatteryReportTest : public ::testing::Test {
 protected:
  // Declared first, so that it checks after the source and the reports are gone.
  tvx::testing::HandleLeakCheck leakCheck_;

  std::shared_ptr<TarvexBatteryReport> make(const MacShape& shape, tvx::ErrorRef* error, uint32_t port = 0) {
    guard_.emplace(tvx::testing::macSource(shape));
    return TarvexBatteryReport::initWithMasterPort(port, error);
  }
  std::shared_ptr<TarvexBatteryReport> makeWith(const tvx::Dictionary& battery) {
    MacShape shape = MacShape::laptop();
    shape.battery = battery;
    return make(shape, nullptr);
  }

  faults::ScopedFaults faults_;
  tvx::testing::ScopedTimeZone zone_{"UTC0"};
  std::optional<tvx::testing::ScopedSource> guard_;
};

TEST_F(BatteryReportTest, LaptopGivesEveryValue) {
  tvx::ErrorRef error;
  auto report = make(MacShape::laptop(), &error);
  ASSERT_NE(report, nullptr);
  EXPECT_EQ(error, nullptr);
  EXPECT_TRUE(report->isPresent());
  EXPECT_FALSE(report->isFull());
  EXPECT_TRUE(report->isCharging());
  EXPECT_TRUE(report->isACConnected());
  EXPECT_EQ(report->designedCycleCount(), Number::sint32(1000));
  EXPECT_EQ(report->serial(), "D86TEST0FAKE");
  EXPECT_EQ(report->model(), "bq20z451");
  EXPECT_EQ(report->manufacturer(), "SMP");
  ASSERT_TRUE(report->manufactureDate());
  EXPECT_EQ(tvx::iso8601LocalText(*report->manufactureDate()), "2015-03-11T00:00:00+00:00");
  EXPECT_EQ(report->amperage(), Number::sint32(-1500));
  EXPECT_EQ(report->currentCapacity(), Number::sint32(3000));
  EXPECT_EQ(report->maxCapacity(), Number::sint32(5000));
  EXPECT_EQ(report->voltage(), Number::sint32(12000));
  EXPECT_EQ(report->cycleCount(), Number::sint32(321));
  EXPECT_EQ(report->health(), Number::sint32(90));
  EXPECT_DOUBLE_EQ(tvx::doubleOf(report->temperature()), 30.42);
  EXPECT_DOUBLE_EQ(tvx::doubleOf(report->power()), -18.0);
}

// The age is the whole days from the manufacture date (2015-03-11 in the laptop's battery) to
// the library's clock, fixed here; a day is whole once the clock has come round to midnight again.
struct AgeRow {
  const char* name;
  double now;  // seconds since 1970, UTC (the zone of these tests)
  int64_t days;
};

class BatteryAgeTest : public BatteryReportTest, public ::testing::WithParamInterface<AgeRow> {};

TEST_P(BatteryAgeTest, CountsWholeDaysUpToTheClock) {
  faults::fixClock(tvx::Date{GetParam().now});
  auto report = make(MacShape::laptop(), nullptr);
  ASSERT_NE(report, nullptr);
  EXPECT_EQ(report->age(), Number::sint64(GetParam().days));
}

constexpr double kManufactured = 1426032000;  // 2015-03-11T00:00:00Z
INSTANTIATE_TEST_SUITE_P(Clocks, BatteryAgeTest,
                         ::testing::Values(AgeRow{"OnTheDayItWasMade", kManufactured, 0},
                                           AgeRow{"ASecondBeforeTheNextMidnight", kManufactured + 86399, 0},
                                           AgeRow{"TheNextMidnight", kManufactured + 86400, 1},
                                           AgeRow{"ALeapYearLater", 1457654400,
                                                  366},                             // 2016-03-11: 2016 is a leap year
                                           AgeRow{"YearsLater", 1799020800, 4317},  // 2027-01-04
                                           AgeRow{"ADayBeforeItWasMade", kManufactured - 86400, -1}),
                         tvx::testing::RowName());

// A refresh reads the clock again: the same report ages with it.
TEST_F(BatteryReportTest, RefreshAgesWithTheClock) {
  faults::fixClock(tvx::Date{kManufactured + 10 * 86400});
  auto report = make(MacShape::laptop(), nullptr);
  ASSERT_NE(report, nullptr);
  EXPECT_EQ(report->age(), Number::sint64(10));
  faults::fixClock(tvx::Date{kManufactured + 11 * 86400});
  report->update();
  EXPECT_EQ(report->age(), Number::sint64(11));
}

TEST_F(BatteryReportTest, DesktopHasNoBatteryReport) {
  tvx::ErrorRef error;
  EXPECT_EQ(make(MacShape::desktop(), &error), nullptr);
  ASSERT_NE(error, nullptr);
  EXPECT_EQ(error->code(), TarvexErrorComponentNotAvailable);
  const tvx::Value* component = tvx::lookup(&error->userInfo(), "Component");
  ASSERT_NE(component, nullptr);
  EXPECT_EQ(*component, tvx::Value("Battery"));
}

TEST_F(BatteryReportTest, PropertyExtractionFailureStopsTheReport) {
  faults::inject(faults::Call::IORegistryEntryCreateCFProperties, tvx::os::kIOReturnNoMemory);
  tvx::ErrorRef error;
  EXPECT_EQ(make(MacShape::laptop(), &error), nullptr);
  ASSERT_NE(error, nullptr);
  EXPECT_EQ(error->code(), TarvexErrorPropertyExtraction);
  EXPECT_EQ(error->underlyingError()->code(), tvx::os::kIOReturnNoMemory);
}

TEST_F(BatteryReportTest, NoMasterPortMeansNoReport) {
  faults::inject(faults::Call::IOMasterPort, tvx::os::KERN_FAILURE);
  tvx::ErrorRef error;
  EXPECT_EQ(make(MacShape::laptop(), &error), nullptr);
  ASSERT_NE(error, nullptr);
  EXPECT_EQ(error->code(), TarvexErrorNoMasterPort);
  EXPECT_EQ(error->underlyingError()->code(), tvx::os::KERN_FAILURE);
  tvx::os::mach_port_t port = 0;
  faults::clearAll();
  ASSERT_EQ(tvx::os::IOMasterPort(tvx::os::bootstrap_port, &port), tvx::os::KERN_SUCCESS);
  faults::inject(faults::Call::IOMasterPort, tvx::os::KERN_FAILURE);
  EXPECT_NE(make(MacShape::laptop(), nullptr, port), nullptr) << "a given port needs no IOMasterPort";
}

// Keys the battery does not hold are no error: values absent, flags false, figures from 0.
TEST_F(BatteryReportTest, MissingKeysGiveAbsentValuesAndFalse) {
  auto report = makeWith({});
  ASSERT_NE(report, nullptr);
  EXPECT_FALSE(report->isPresent());
  EXPECT_EQ(report->serial(), std::nullopt);
  EXPECT_EQ(report->amperage(), std::nullopt);
  EXPECT_EQ(report->health(), std::nullopt) << "no design capacity, no health";
  EXPECT_EQ(report->manufactureDate(), std::nullopt) << "a packed date of 0 has month and day 0";
  EXPECT_EQ(report->age(), std::nullopt);
  EXPECT_DOUBLE_EQ(tvx::doubleOf(report->temperature()), 0.0);
  EXPECT_DOUBLE_EQ(tvx::doubleOf(report->power()), 0.0);
}

// Health: a design capacity of 0 gives none. A battery that keeps "MaxCapacity" as a percentage
// (at most 100 over a design capacity above 100, with a raw mAh figure beside it or a current
// charge of at most 100 too) gives its full charge in mAh as "AppleRawMaxCapacity", and that is
// what the health compares; without it there is no health. A worn battery whose full charge fell
// to 90 mAh while its current charge (the fixture's 3000) is still in mAh counts in mAh.
// Where "MaxCapacity" is in mAh it is compared, also beside a raw figure that differs from it.
struct HealthRow {
  const char* name;
  tvx::Dictionary capacities;
  std::optional<Number> health;
  std::optional<Number> maxCapacity;
  bool percentages = false;
};

class BatteryHealthRows : public BatteryReportTest, public ::testing::WithParamInterface<HealthRow> {};

TEST_P(BatteryHealthRows, ComparesFullChargeWithDesignCapacity) {
  tvx::Dictionary battery = tvx::testing::laptopBatteryProperties();
  battery.erase("MaxCapacity");
  battery.erase("DesignCapacity");
  for (const auto& [key, value] : GetParam().capacities) battery.insert_or_assign(key, value);
  auto report = makeWith(battery);
  ASSERT_NE(report, nullptr);
  EXPECT_EQ(report->health(), GetParam().health);
  EXPECT_EQ(report->maxCapacity(), GetParam().maxCapacity);
  EXPECT_EQ(report->capacities().percentages, GetParam().percentages);
}

INSTANTIATE_TEST_SUITE_P(
    Capacities, BatteryHealthRows,
    ::testing::Values(
        HealthRow{"worn",
                  {{"MaxCapacity", Number::sint32(5000)}, {"DesignCapacity", Number::sint32(5500)}},
                  Number::sint32(90),
                  Number::sint32(5000)},
        HealthRow{"new",
                  {{"MaxCapacity", Number::sint32(5500)}, {"DesignCapacity", Number::sint32(5500)}},
                  Number::sint32(100),
                  Number::sint32(5500)},
        HealthRow{"above_design",
                  {{"MaxCapacity", Number::sint32(6000)}, {"DesignCapacity", Number::sint32(5500)}},
                  Number::sint32(109),
                  Number::sint32(6000)},
        HealthRow{"design_zero",
                  {{"MaxCapacity", Number::sint32(5000)}, {"DesignCapacity", Number::sint32(0)}},
                  std::nullopt,
                  Number::sint32(5000)},
        HealthRow{"design_absent", {{"MaxCapacity", Number::sint32(5000)}}, std::nullopt, Number::sint32(5000)},
        HealthRow{"percentage_with_raw_capacity",
                  {{"MaxCapacity", Number::sint32(100)},
                   {"AppleRawMaxCapacity", Number::sint32(4500)},
                   {"DesignCapacity", Number::sint32(5000)}},
                  Number::sint32(90),
                  Number::sint32(100),
                  true},
        HealthRow{"percentage_without_raw_capacity",
                  {{"MaxCapacity", Number::sint32(100)},
                   {"CurrentCapacity", Number::sint32(60)},
                   {"DesignCapacity", Number::sint32(5000)}},
                  std::nullopt,
                  Number::sint32(100),
                  true},
        HealthRow{"percentage_beside_a_nominal_capacity",
                  {{"MaxCapacity", Number::sint32(100)},
                   {"NominalChargeCapacity", Number::sint32(4700)},
                   {"DesignCapacity", Number::sint32(5000)}},
                  std::nullopt,
                  Number::sint32(100),
                  true},
        HealthRow{"worn_to_90_mAh_with_a_charge_in_mAh",
                  {{"MaxCapacity", Number::sint32(90)}, {"DesignCapacity", Number::sint32(5000)}},
                  Number::sint32(1),
                  Number::sint32(90)},
        HealthRow{"mAh_beside_a_differing_raw_capacity",
                  {{"MaxCapacity", Number::sint32(5000)},
                   {"AppleRawMaxCapacity", Number::sint32(4950)},
                   {"DesignCapacity", Number::sint32(5500)}},
                  Number::sint32(90),
                  Number::sint32(5000)},
        HealthRow{"tiny_battery_in_mAh",
                  {{"MaxCapacity", Number::sint32(90)},
                   {"AppleRawMaxCapacity", Number::sint32(45)},
                   {"DesignCapacity", Number::sint32(100)}},
                  Number::sint32(90),
                  Number::sint32(90)},
        HealthRow{"full_charge_absent",
                  {{"AppleRawMaxCapacity", Number::sint32(4500)}, {"DesignCapacity", Number::sint32(5000)}},
                  Number::sint32(0),
                  std::nullopt}),
    tvx::testing::RowName());

// A battery that counts in percent keeps its mAh figures under keys of their own; the report
// hands them on beside the percentages, and on a refresh reads them again.
TEST_F(BatteryReportTest, PercentageBatteryGivesItsMilliampereHours) {
  tvx::Dictionary battery = tvx::testing::laptopBatteryProperties();
  for (const auto& [key, value] : tvx::Dictionary{{"CurrentCapacity", Number::sint32(100)},
                                                  {"MaxCapacity", Number::sint32(100)},
                                                  {"AppleRawCurrentCapacity", Number::sint32(3770)},
                                                  {"AppleRawMaxCapacity", Number::sint32(4330)},
                                                  {"NominalChargeCapacity", Number::sint32(4360)},
                                                  {"DesignCapacity", Number::sint32(4380)}})
    battery.insert_or_assign(key, value);
  auto report = makeWith(battery);
  ASSERT_NE(report, nullptr);
  const TarvexBatteryCapacities& c = report->capacities();
  EXPECT_TRUE(c.percentages);
  EXPECT_EQ(c.designCapacity, Number::sint32(4380));
  EXPECT_EQ(c.rawCurrentCapacity, Number::sint32(3770));
  EXPECT_EQ(c.rawMaxCapacity, Number::sint32(4330));
  EXPECT_EQ(c.nominalChargeCapacity, Number::sint32(4360));
  EXPECT_EQ(report->currentCapacity(), Number::sint32(100));
  EXPECT_EQ(report->health(), Number::sint32(98));
  auto intel = makeWith(tvx::testing::laptopBatteryProperties());
  ASSERT_NE(intel, nullptr);
  EXPECT_FALSE(intel->capacities().percentages);
  EXPECT_EQ(intel->capacities().designCapacity, Number::sint32(5500));
  EXPECT_EQ(intel->capacities().rawMaxCapacity, std::nullopt);
}

// A manufacture date with month or day 0 is no date, and gives no age.
TEST_F(BatteryReportTest, UnusableManufactureDateGivesNoAge) {
  tvx::Dictionary battery = tvx::testing::laptopBatteryProperties();
  battery.insert_or_assign("ManufactureDate", Number::sint32((35 << 9) | 11));
  auto report = makeWith(battery);
  ASSERT_NE(report, nullptr);
  EXPECT_EQ(report->manufactureDate(), std::nullopt);
  EXPECT_EQ(report->age(), std::nullopt);
}

// A refresh reads the entry of the first read again; a refresh that fails changes nothing and
// reports nothing.
TEST_F(BatteryReportTest, UpdateKeepsValuesWhenTheReadFails) {
  auto report = make(MacShape::laptop(), nullptr);
  ASSERT_NE(report, nullptr);
  faults::inject(faults::Call::IORegistryEntryCreateCFProperties, tvx::os::kIOReturnNoMemory);
  report->update();
  EXPECT_EQ(report->serial(), "D86TEST0FAKE");
  EXPECT_EQ(report->health(), Number::sint32(90));
  tvx::ErrorRef error;
  EXPECT_FALSE(report->batteryDetailsWithError(&error));
  EXPECT_EQ(error->code(), TarvexErrorPropertyExtraction);
  faults::clearAll();
  faults::inject(faults::Call::IOServiceGetMatchingService, tvx::os::kIOReturnNoDevice);
  EXPECT_TRUE(report->batteryDetailsWithError(nullptr)) << "the entry of the first read is kept";
  EXPECT_EQ(report->serial(), "D86TEST0FAKE");
}

TEST_F(BatteryReportTest, FinalizeReleasesTheEntryOnce) {
  const auto start = tvx::os::handleAccounts().outstanding;
  auto report = make(MacShape::laptop(), nullptr);
  ASSERT_NE(report, nullptr);
  report->update();
  EXPECT_EQ(tvx::os::handleAccounts().outstanding, start + 1);
  report->finalize();
  EXPECT_EQ(tvx::os::handleAccounts().outstanding, start);
  report.reset();
}

// ---- The derived figures on their own -------------------------------------------------------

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
