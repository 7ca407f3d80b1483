// SPDX-License-Identifier: MIT
// The facade on the machine the tests run on: whatever the machine has, every way in gives the
// same answer.
#include <gtest/gtest.h>
#include <tarvex/facade.h>

namespace {

TEST(FacadeLive, SharedFacadeExistsAndKeepsItsReports) {
  auto facade = Tarvex::investigate();
  ASSERT_NE(facade, nullptr);
  ASSERT_TRUE(facade->cpuReport(nullptr));
  ASSERT_TRUE(facade->ramReport(nullptr));
  EXPECT_EQ(facade->cpuReport(), facade->cpuReport());
  EXPECT_GT(tvx::doubleOf(facade->ramReport()->total()), 0.0);
}

// A report through the facade and one made directly describe the same machine.
TEST(FacadeLive, FacadeAndDirectReportsAgree) {
  auto facade = Tarvex::investigate();
  ASSERT_NE(facade, nullptr);
  tvx::ErrorRef error;
  const bool viaFacade = facade->platformReport(&error);
  auto direct = TarvexPlatformReport::initWithMasterPort(0, nullptr);
  ASSERT_EQ(viaFacade, direct != nullptr);
  if (direct) {
    EXPECT_EQ(facade->platformReport()->model(), direct->model());
    EXPECT_EQ(facade->platformReport()->serial(), direct->serial());
    EXPECT_EQ(facade->platformReport()->memorySize(), direct->memorySize());
  }
  const bool batteryViaFacade = facade->batteryReport(nullptr);
  auto battery = TarvexBatteryReport::initWithMasterPort(facade->masterPort(), nullptr);
  EXPECT_EQ(batteryViaFacade, battery != nullptr);
  if (battery) {
    EXPECT_EQ(facade->batteryReport()->serial(), battery->serial());
  }
}

}  // namespace
