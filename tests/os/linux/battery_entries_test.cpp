// SPDX-License-Identifier: MIT
// Batteries on the fake sysfs trees, and battery readings in a Mac's units: mAh, mV, mA negative
// while discharging, hundredths of a degree, the packed manufacture date; what the readings do
// not support stays out.
#include <gtest/gtest.h>

#include <optional>

#include "os/linux/linux_registry.h"
#include "registry_fixture.h"

namespace tvx::os::testing {
namespace {

using linux_source::batteryProperties;
using linux_source::BatteryReadings;
using linux_source::packedManufactureDate;

// The laptop's gauge gives the current only as a running average (current_avg).
TEST_F(LaptopTest, BatteryInAMacsUnits) {
  auto batteries = entriesOfClass(*r, "AppleSmartBattery");
  ASSERT_EQ(batteries.size(), 1u);
  const Dictionary& p = r->entry(batteries[0]).properties();
  EXPECT_EQ(*lookup(&p, "Amperage"), Value(Number::sint64(-1500)));
  EXPECT_EQ(*lookup(&p, "Voltage"), Value(Number::sint64(12000)));
  EXPECT_EQ(*lookup(&p, "MaxCapacity"), Value(Number::sint64(5000)));
  EXPECT_EQ(*lookup(&p, "Temperature"), Value(Number::sint64(3040)));
  EXPECT_EQ(*lookup(&p, "ManufactureDate"), Value(Number::sint64(18027)));
  EXPECT_EQ(*lookup(&p, "DeviceName"), Value("bq20z451"));
  EXPECT_EQ(*lookup(&p, "ExternalConnected"), Value(false));
  EXPECT_EQ(lookup(&p, "DesignCycleCount9C"), nullptr);  // Linux does not report it
  EXPECT_TRUE(entriesOfClass(*r, "AppleSMC").empty());
}

TEST_F(DesktopTest, NoBatteryNoSMC) {
  EXPECT_TRUE(entriesOfClass(*r, "AppleSmartBattery").empty());
  EXPECT_TRUE(entriesOfClass(*r, "AppleSMC").empty());
  EXPECT_EQ(*property(*r, *r->entryAtPath("IODeviceTree:/rom@0"), "release-date"), Value(textData("07/11/19")));
}

std::optional<int64_t> integer(const Dictionary& d, const char* key) {
  const Value* v = lookup(&d, key);
  if (!v || !v->asNumber()) return std::nullopt;
  return v->asNumber()->int64Value();
}

std::optional<bool> boolean(const Dictionary& d, const char* key) {
  const Value* v = lookup(&d, key);
  if (!v || !v->asBool()) return std::nullopt;
  return *v->asBool();
}

BatteryReadings chargeCounting() {
  BatteryReadings r;
  r.present = 1;
  r.status = "Discharging";
  r.chargeNow = 4500000;
  r.chargeFull = 5000000;
  r.chargeFullDesign = 5500000;
  r.voltageNow = 12000000;
  r.currentNow = 1500000;
  r.cycleCount = 321;
  r.temperature = 304;
  r.manufactureYear = 2015;
  r.manufactureMonth = 3;
  r.manufactureDay = 11;
  return r;
}

TEST(BatteryPropertiesTest, ChargeCountingBattery) {
  Dictionary p = batteryProperties(chargeCounting(), false);
  EXPECT_EQ(integer(p, "CurrentCapacity"), 4500);
  EXPECT_EQ(integer(p, "MaxCapacity"), 5000);
  EXPECT_EQ(integer(p, "DesignCapacity"), 5500);
  EXPECT_EQ(integer(p, "Voltage"), 12000);
  EXPECT_EQ(integer(p, "Amperage"), -1500);
  EXPECT_EQ(integer(p, "CycleCount"), 321);
  EXPECT_EQ(integer(p, "Temperature"), 3040);
  EXPECT_EQ(integer(p, "ManufactureDate"), 18027);  // 35 << 9 | 3 << 5 | 11
  EXPECT_EQ(boolean(p, "BatteryInstalled"), true);
  EXPECT_EQ(boolean(p, "IsCharging"), false);
  EXPECT_EQ(boolean(p, "FullyCharged"), false);
  EXPECT_EQ(boolean(p, "ExternalConnected"), false);
}

// Energy-counting batteries: µWh over the design minimum voltage gives mAh, power over voltage mA.
TEST(BatteryPropertiesTest, EnergyCountingBattery) {
  BatteryReadings r;
  r.status = "Charging";
  r.energyNow = 45600000;
  r.energyFull = 57000000;
  r.energyFullDesign = 60000000;
  r.voltageMinDesign = 11400000;
  r.voltageNow = 12000000;
  r.powerNow = 18000000;
  Dictionary p = batteryProperties(r, true);
  EXPECT_EQ(integer(p, "CurrentCapacity"), 4000);
  EXPECT_EQ(integer(p, "MaxCapacity"), 5000);
  EXPECT_EQ(integer(p, "DesignCapacity"), 5263);
  EXPECT_EQ(integer(p, "Amperage"), 1500);
  EXPECT_EQ(boolean(p, "IsCharging"), true);
  EXPECT_EQ(boolean(p, "ExternalConnected"), true);
}

// The sign of the current follows the status whatever sign the driver used.
TEST(BatteryPropertiesTest, AmperageSignFollowsStatus) {
  BatteryReadings r = chargeCounting();
  r.currentNow = -1500000;
  EXPECT_EQ(integer(batteryProperties(r, std::nullopt), "Amperage"), -1500);
  r.status = "Charging";
  EXPECT_EQ(integer(batteryProperties(r, std::nullopt), "Amperage"), 1500);
  r.status = "Not charging";
  r.currentNow = 0;
  EXPECT_EQ(integer(batteryProperties(r, std::nullopt), "Amperage"), 0);
}

TEST(BatteryPropertiesTest, UnreportedKeysStayOut) {
  Dictionary p = batteryProperties(BatteryReadings{}, std::nullopt);
  EXPECT_TRUE(p.empty());

  // Energy without any voltage cannot become a charge; a date the packing cannot hold is left out.
  BatteryReadings r;
  r.energyNow = 45600000;
  r.manufactureYear = 1979;
  r.manufactureMonth = 3;
  r.manufactureDay = 11;
  p = batteryProperties(r, std::nullopt);
  EXPECT_EQ(lookup(&p, "CurrentCapacity"), nullptr);
  EXPECT_EQ(lookup(&p, "ManufactureDate"), nullptr);
  EXPECT_EQ(lookup(&p, "ExternalConnected"), nullptr);
  EXPECT_EQ(lookup(&p, "FullyCharged"), nullptr);
}

TEST(BatteryPropertiesTest, FullBattery) {
  BatteryReadings r = chargeCounting();
  r.status = "Full";
  Dictionary p = batteryProperties(r, true);
  EXPECT_EQ(boolean(p, "FullyCharged"), true);
  EXPECT_EQ(boolean(p, "IsCharging"), false);
}

TEST(BatteryPropertiesTest, PackedManufactureDateBounds) {
  EXPECT_EQ(packedManufactureDate(1980, 1, 1), 0 << 9 | 1 << 5 | 1);
  EXPECT_EQ(packedManufactureDate(2107, 12, 31), 127 << 9 | 12 << 5 | 31);
  EXPECT_EQ(packedManufactureDate(2108, 1, 1), std::nullopt);
  EXPECT_EQ(packedManufactureDate(2015, 0, 11), std::nullopt);
  EXPECT_EQ(packedManufactureDate(2015, 3, 32), std::nullopt);
}

}  // namespace
}  // namespace tvx::os::testing
