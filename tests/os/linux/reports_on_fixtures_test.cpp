// The reports on a registry built from a fake sysfs tree: the kinds and units the readers chose
// are the ones the platform and battery reports decode, and a Linux machine's missing SMC is
// reported as such.
#include <tarvex/battery_report.h>
#include <tarvex/platform_report.h>

#include <gtest/gtest.h>

#include "registry_fixture.h"
#include "support/scoped_source.h"
#include "support/scoped_time_zone.h"

namespace tvx::os::testing {
namespace {

// Master port 0: each report opens its own.
class ReportsOnLaptopTest : public ::testing::Test {
 protected:
  ReportsOnLaptopTest() {
    auto source = std::make_shared<Source>();
    source->setRegistry(buildLinuxRegistry(linuxFixture("laptop-battery-intel-gpu")));
    guard = std::make_unique<tvx::testing::ScopedSource>(source);
  }
  tvx::testing::ScopedTimeZone utc{"UTC0"};
  std::unique_ptr<tvx::testing::ScopedSource> guard;
};

TEST_F(ReportsOnLaptopTest, PlatformReport) {
  ErrorRef error;
  auto report = TarvexPlatformReport::initWithMasterPort(0, &error);
  ASSERT_TRUE(report);
  EXPECT_EQ(report->model(), std::string("MacBookPro11,1") + '\0');
  EXPECT_EQ(report->version().major, 11u);
  EXPECT_EQ(report->version().minor, 1u);
  EXPECT_EQ(report->serial(), "C02FAKE0SER1");
  EXPECT_EQ(report->uuid(), "0A1B2C3D-4E5F-4061-8273-94A5B6C7D8E9");
  ASSERT_TRUE(report->romReleaseDate());
  EXPECT_EQ(report->romReleaseDate()->secondsSince1970, 1383177600.0);  // 2013-10-31T00:00:00Z
  // No SMC on Linux: the report exists and the error names the SMC.
  EXPECT_FALSE(report->smcVersion());
  ASSERT_TRUE(error);
  EXPECT_EQ(error->code(), 2);
  const Value* component = lookup(&error->userInfo(), "Component");
  ASSERT_TRUE(component);
  EXPECT_EQ(*component, Value("SMC"));
}

TEST_F(ReportsOnLaptopTest, BatteryReport) {
  ErrorRef error;
  auto report = TarvexBatteryReport::initWithMasterPort(0, &error);
  ASSERT_TRUE(report);
  EXPECT_TRUE(report->isPresent());
  EXPECT_FALSE(report->isACConnected());
  EXPECT_FALSE(report->isCharging());
  EXPECT_EQ(int64Of(report->health()), 90);  // 5000 of 5500 mAh
  EXPECT_DOUBLE_EQ(doubleOf(report->temperature()), 30.4);
  EXPECT_DOUBLE_EQ(doubleOf(report->power()), -18.0);  // -1500 mA at 12000 mV
  ASSERT_TRUE(report->manufactureDate());
  EXPECT_EQ(report->manufactureDate()->secondsSince1970, 1426032000.0);  // 2015-03-11T00:00:00Z
  EXPECT_EQ(report->model(), "bq20z451");
}

}  // namespace
}  // namespace tvx::os::testing
