// SPDX-License-Identifier: MIT
// The platform and battery reports over the registry that captured Linux trees give: the DMI
// identity as the platform expert, the power supply as the battery.
#include <gtest/gtest.h>
#include <tarvex/battery_report.h>
#include <tarvex/errors.h>
#include <tarvex/platform_report.h>

#include <filesystem>

#include "os/source.h"
#include "support/handle_leak_check.h"
#include "support/scoped_source.h"

namespace {

std::shared_ptr<tvx::os::Source> linuxMachine(const char* shape) {
  return tvx::os::makeLiveSource(std::filesystem::path(TARVEX_FIXTURES_DIR) / "linux" / shape);
}

class LinuxMachineReportsTest : public ::testing::Test {
 protected:
  tvx::testing::HandleLeakCheck leakCheck_;
};

TEST_F(LinuxMachineReportsTest, LaptopHasPlatformAndBattery) {
  tvx::testing::ScopedSource guard(linuxMachine("laptop-battery-intel-gpu"));
  tvx::ErrorRef error;
  auto platform = TarvexPlatformReport::initWithMasterPort(0, &error);
  ASSERT_NE(platform, nullptr);
  EXPECT_TRUE(platform->model());
  EXPECT_TRUE(platform->romVersion());
  auto battery = TarvexBatteryReport::initWithMasterPort(0, &error);
  ASSERT_NE(battery, nullptr);
  EXPECT_TRUE(battery->isPresent());
  EXPECT_TRUE(battery->health());
}

TEST_F(LinuxMachineReportsTest, DesktopHasNoBattery) {
  tvx::testing::ScopedSource guard(linuxMachine("desktop-amd-gpu-behind-bridge"));
  tvx::ErrorRef error;
  EXPECT_EQ(TarvexBatteryReport::initWithMasterPort(0, &error), nullptr);
  ASSERT_NE(error, nullptr);
  EXPECT_EQ(error->code(), TarvexErrorComponentNotAvailable);
}

}  // namespace
