// SPDX-License-Identifier: MIT
// The reports on registries built from a fake sysfs tree: the kinds and units the readers chose
// are the ones the platform and battery reports decode, and a Linux machine's missing SMC is
// reported as such.
#include <gtest/gtest.h>
#include <tarvex/battery_report.h>
#include <tarvex/pci.h>
#include <tarvex/platform_report.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <string>

#include "os/registry.h"
#include "pci/graphics_report.h"
#include "registry_fixture.h"
#include "support/row_name.h"
#include "support/scoped_source.h"
#include "support/scoped_time_zone.h"

namespace tvx::os::testing {
namespace {

namespace fs = std::filesystem;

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

// A battery report refreshed on a live machine sees what the power supply reports now; the
// identity read at creation stays.
TEST(BatteryRefreshOnLinuxTest, UpdateReadsTheChangedSupplyFiles) {
  tvx::testing::ScopedTimeZone utc{"UTC0"};
  const fs::path machine = fs::temp_directory_path() / ("tarvex-refresh-" + std::to_string(::getpid()));
  fs::copy(linuxFixture("laptop-battery-intel-gpu"), machine,
           fs::copy_options::recursive | fs::copy_options::copy_symlinks);
  const fs::path battery = machine / "sys/devices/LNXSYSTM:00/LNXSYBUS:00/PNP0C0A:00/power_supply/BAT0";
  auto source = std::make_shared<Source>();
  source->setRegistry(buildLinuxRegistry(machine));
  tvx::testing::ScopedSource guard(source);

  auto report = TarvexBatteryReport::initWithMasterPort(0, nullptr);
  ASSERT_TRUE(report);
  EXPECT_EQ(int64Of(report->currentCapacity()), 4500);
  EXPECT_FALSE(report->isCharging());

  std::ofstream(battery / "charge_now") << "4800000\n";
  std::ofstream(battery / "status") << "Charging\n";
  std::ofstream(battery / "serial_number") << "REPLACED\n";
  report->update();

  EXPECT_EQ(int64Of(report->currentCapacity()), 4800);
  EXPECT_TRUE(report->isCharging());
  EXPECT_EQ(report->serial(), "D86FAKE00001");  // read once, at creation
  report.reset();
  fs::remove_all(machine);
}

// One graphics record per adapter, its ports counted from the connectors, whatever class the
// adapter's maker gives its framebuffers.
struct GraphicsRow {
  const char* name;
  const char* shape;
  uint32_t vendor;
  const char* framebuffer;
  int64_t ports;
};
class GraphicsOnFixturesTest : public ::testing::TestWithParam<GraphicsRow> {};

TEST_P(GraphicsOnFixturesTest, OneRecordPerAdapter) {
  auto source = std::make_shared<Source>();
  source->setRegistry(buildLinuxRegistry(linuxFixture(GetParam().shape)));
  tvx::testing::ScopedSource guard(source);
  Array records;
  ErrorRef error;
  ASSERT_TRUE(pci::createGraphicsReport(kIOMasterPortDefault, records, &error));
  ASSERT_EQ(records.size(), 1u);
  const Dictionary* record = records[0].asDictionary();
  ASSERT_TRUE(record);
  EXPECT_EQ(*lookup(record, "framebuffer"), Value(GetParam().framebuffer));
  EXPECT_EQ(*lookup(record, "ports"), Value(Number::sint32(static_cast<int32_t>(GetParam().ports))));
  EXPECT_EQ(*lookup(record, "model"), Value(""));  // sysfs names no model
  auto device = lookup(record, "device")->objectAs<pciDevice>();
  ASSERT_TRUE(device);
  EXPECT_EQ(int64Of(device->vendor()), GetParam().vendor);
  EXPECT_EQ(error->code(), 0);
}

INSTANTIATE_TEST_SUITE_P(
    Shapes, GraphicsOnFixturesTest,
    ::testing::Values(GraphicsRow{"intel_laptop", "laptop-battery-intel-gpu", 0x8086, "DP-1", 3},
                      GraphicsRow{"amd_desktop", "desktop-amd-gpu-behind-bridge", 0x1002, "DP-1", 3},
                      GraphicsRow{"server_vga", "server-no-dmi-serial-access", 0x102b, "VGA-1", 1}),
    tvx::testing::RowName());

}  // namespace
}  // namespace tvx::os::testing
