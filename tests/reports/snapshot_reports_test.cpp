// SPDX-License-Identifier: MIT
// The platform and battery reports over saved Mac dumps: the hand-made snapshot folders, and the
// real `ioreg -l` capture in ../shared/samples when it is there.
#include <gtest/gtest.h>
#include <tarvex/battery_report.h>
#include <tarvex/cpu_report.h>
#include <tarvex/errors.h>
#include <tarvex/facade.h>
#include <tarvex/mac_models.h>
#include <tarvex/platform_report.h>

#include <filesystem>
#include <string>
#include <vector>

#include "foundation/dates.h"
#include "os/snapshot/snapshot_source.h"
#include "support/handle_leak_check.h"
#include "support/real_capture.h"
#include "support/scoped_source.h"
#include "support/scoped_time_zone.h"

namespace {

namespace fs = std::filesystem;

std::shared_ptr<tvx::os::Source> snapshot(const fs::path& folder) {
  auto source = tvx::os::snapshot::loadSnapshot(folder);
  EXPECT_TRUE(source.ok()) << source.refusal().describe();
  return source.ok() ? *source : nullptr;
}

std::shared_ptr<tvx::os::Source> fixture(const char* shape) {
  return snapshot(fs::path(TARVEX_FIXTURES_DIR) / "snapshots" / shape);
}

std::optional<std::string> componentOf(const tvx::ErrorRef& error) {
  const tvx::Value* v = error ? tvx::lookup(&error->userInfo(), "Component") : nullptr;
  return v && v->asString() ? std::optional(*v->asString()) : std::nullopt;
}

class SnapshotReportsTest : public ::testing::Test {
 protected:
  tvx::testing::HandleLeakCheck leakCheck_;
  tvx::testing::ScopedTimeZone zone_{tvx::testing::kBerlinZone};
};

TEST_F(SnapshotReportsTest, LaptopHasEveryPart) {
  tvx::testing::ScopedSource guard(fixture("laptop-battery-intel-gpu"));
  tvx::ErrorRef error;
  auto platform = TarvexPlatformReport::initWithMasterPort(0, &error);
  ASSERT_NE(platform, nullptr);
  EXPECT_EQ(error, nullptr);
  EXPECT_EQ(platform->family(), TarvexDeviceFamilyMacBookPro);
  EXPECT_EQ(platform->version().major, 11u);
  EXPECT_EQ(platform->serial(), "C02TEST0FAKE");
  EXPECT_EQ(platform->smcVersion(), "2.16f68");
  EXPECT_EQ(platform->shutdownCause(), tvx::Number::sint32(5)) << "stored as the text \"5\"";
  ASSERT_TRUE(platform->romReleaseDate());
  EXPECT_EQ(tvx::iso8601LocalText(*platform->romReleaseDate()), "2013-10-31T00:00:00+01:00");
  EXPECT_EQ(platform->endianness(), TarvexEndiannessLittle);

  auto battery = TarvexBatteryReport::initWithMasterPort(0, &error);
  ASSERT_NE(battery, nullptr);
  EXPECT_EQ(battery->health(), tvx::Number::sint32(90));
  EXPECT_LT(tvx::doubleOf(battery->power()), 0.0) << "-1500 mA, printed unsigned, is a discharge";
}

TEST_F(SnapshotReportsTest, DesktopHasNoBattery) {
  tvx::testing::ScopedSource guard(fixture("desktop-two-gpus-behind-bridge"));
  tvx::ErrorRef error;
  EXPECT_NE(TarvexPlatformReport::initWithMasterPort(0, &error), nullptr);
  EXPECT_EQ(TarvexBatteryReport::initWithMasterPort(0, &error), nullptr);
  ASSERT_NE(error, nullptr);
  EXPECT_EQ(error->code(), TarvexErrorComponentNotAvailable);
  EXPECT_EQ(componentOf(error), "Battery");
}

TEST_F(SnapshotReportsTest, MachineWithoutSMCStillHasAPlatformReport) {
  tvx::testing::ScopedSource guard(fixture("no-smc"));
  tvx::ErrorRef error;
  auto platform = TarvexPlatformReport::initWithMasterPort(0, &error);
  ASSERT_NE(platform, nullptr);
  ASSERT_NE(error, nullptr);
  EXPECT_EQ(error->code(), TarvexErrorComponentNotAvailable);
  EXPECT_EQ(componentOf(error), "SMC");
  EXPECT_EQ(platform->smcVersion(), std::nullopt);
  EXPECT_TRUE(platform->romVersion());
}

// The real capture: a laptop whose battery stores its discharge current as a large unsigned
// number, and whose SMC stores the shutdown cause as a text. It holds no device-tree plane.
TEST_F(SnapshotReportsTest, RealCaptureOfALaptop) {
  TARVEX_SKIP_WITHOUT_CAPTURE();
  auto source = snapshot(tvx::testing::RealCaptureFolder().root());
  ASSERT_NE(source, nullptr);
  tvx::testing::ScopedSource guard(source);

  tvx::ErrorRef error;
  auto platform = TarvexPlatformReport::initWithMasterPort(0, &error);
  ASSERT_NE(platform, nullptr);
  EXPECT_EQ(platform->family(), TarvexDeviceFamilyMacBookPro);
  EXPECT_EQ(platform->version().major, 16u);
  EXPECT_EQ(platform->shutdownCause(), tvx::Number::sint32(5));
  EXPECT_EQ(componentOf(error), "NVRAM") << "the capture has no device-tree plane";

  auto battery = TarvexBatteryReport::initWithMasterPort(0, &error);
  ASSERT_NE(battery, nullptr);
  EXPECT_TRUE(battery->isPresent());
  EXPECT_EQ(battery->health(), tvx::Number::sint32(82));  // 3921 mAh of 4737
  EXPECT_EQ(tvx::int64Of(battery->amperage()), -1104);
  EXPECT_NEAR(tvx::doubleOf(battery->power()), -1.104 * 11.911, 1e-9);
  EXPECT_DOUBLE_EQ(tvx::doubleOf(battery->temperature()), 29.31);
}

// The M1 MacBook Air of the fixtures: ARM64 and two levels of four cores, a battery in percent
// with its mAh figures beside, the GPU's one record with its core count and two display
// controllers, and the platform's model with its marketing name.
TEST_F(SnapshotReportsTest, AppleSiliconLaptop) {
  tvx::testing::ScopedSource guard(fixture("macbookair-apple-silicon"));
  auto cpu = TarvexCPUReport::initWithError(nullptr);
  EXPECT_EQ(cpu->architecture(), TarvexCPUArchesARM_64);
  std::vector<TarvexCPUPerformanceLevel> levels;
  ASSERT_TRUE(TarvexCPUReport::performanceLevels(levels, nullptr));
  ASSERT_EQ(levels.size(), 2u);
  EXPECT_EQ(levels[0].name, "Performance");
  EXPECT_EQ(levels[1].physicalCores, 4);
  EXPECT_EQ(levels[1].L2Cache, cpu->L2Cache()) << "hw.l2cachesize is the efficiency cluster's";

  auto battery = TarvexBatteryReport::initWithMasterPort(0, nullptr);
  ASSERT_NE(battery, nullptr);
  EXPECT_TRUE(battery->capacities().percentages);
  EXPECT_EQ(battery->health(), tvx::Number::sint32(98));  // 4330 mAh of 4380
  EXPECT_EQ(tvx::int64Of(battery->currentCapacity()), 87) << "percent";
  EXPECT_EQ(tvx::int64Of(battery->capacities().rawCurrentCapacity), 3770);
  EXPECT_EQ(tvx::int64Of(battery->capacities().nominalChargeCapacity), 4360);

  tvx::Array records;
  (void)Tarvex::graphicsCreateReportOnDefaultPort(records, nullptr);
  ASSERT_EQ(records.size(), 1u);
  const tvx::Dictionary* gpu = records[0].asDictionary();
  auto number = [gpu](const char* key) {
    const tvx::Value* v = tvx::lookup(gpu, key);
    return v && v->asNumber() ? std::optional(v->asNumber()->int64Value()) : std::nullopt;
  };
  const tvx::Value* model = tvx::lookup(gpu, "model");
  EXPECT_EQ(model && model->asString() ? *model->asString() : "-", "Apple M1");
  EXPECT_EQ(number("gpu-core-count"), 8);
  EXPECT_EQ(number("ports"), 2);

  auto platform = TarvexPlatformReport::initWithMasterPort(0, nullptr);
  ASSERT_NE(platform, nullptr);
  const auto marketing = macModelFromIdentifier(platform->model().value_or(""));
  EXPECT_EQ(marketing ? marketing->name : "-", "MacBook Air (M1, 2020)");
}

}  // namespace
