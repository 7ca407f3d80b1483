// SPDX-License-Identifier: MIT
// This machine's CPU and RAM figures: invariants only, the same answer through every way in.
#include <gtest/gtest.h>
#include <tarvex/cpu_report.h>
#include <tarvex/ram_report.h>

#include <cstdint>
#include <vector>

#include "os/source.h"
#include "support/scoped_source.h"

namespace {

class LiveMachine : public ::testing::Test {
 protected:
  tvx::testing::ScopedSource guard_{tvx::os::makeLiveSource()};
};

TEST_F(LiveMachine, CpuCountsAreOrderedAndAgree) {
  auto report = TarvexCPUReport::initWithError(nullptr);
  ASSERT_NE(report, nullptr);
  const double packages = tvx::doubleOf(report->count());
  const double cores = tvx::doubleOf(report->coreCount());
  const double threads = tvx::doubleOf(report->threadCount());
  EXPECT_GE(packages, 1.0);
  EXPECT_GE(cores, packages);
  EXPECT_GE(threads, cores);

  std::optional<tvx::Number> viaFunction, viaClass;
  EXPECT_TRUE(getCPUThreadCount(viaFunction, nullptr));
  EXPECT_TRUE(TarvexCPUReport::threadCount(viaClass, nullptr));
  EXPECT_EQ(viaFunction, report->threadCount());
  EXPECT_EQ(viaClass, report->threadCount());

  TarvexCPUArches arch = TarvexCPUArchesUnknown;
  EXPECT_TRUE(TarvexCPUReport::architecture(arch, nullptr));
}

// Whatever kinds of core this machine has, its levels share out the online CPUs between them.
TEST_F(LiveMachine, PerformanceLevelsCoverTheThreads) {
  std::vector<TarvexCPUPerformanceLevel> levels;
  if (!TarvexCPUReport::performanceLevels(levels, nullptr)) GTEST_SKIP() << "the kernel tells no kinds of core";
  ASSERT_FALSE(levels.empty());
  int64_t threads = 0;
  for (const auto& level : levels) {
    EXPECT_GE(level.physicalCores, 1) << level.name;
    EXPECT_LE(level.physicalCores, level.logicalCores) << level.name;
    threads += level.logicalCores;
  }
  EXPECT_EQ(static_cast<double>(threads), tvx::doubleOf(TarvexCPUReport::initWithError(nullptr)->threadCount()));
}

TEST_F(LiveMachine, MemoryInUseFitsTheInstalledSize) {
  auto report = TarvexRAMReport::initWithError(nullptr);
  ASSERT_NE(report, nullptr);
  const double totalMiB = tvx::doubleOf(report->total()) * 1024;
  EXPECT_GT(totalMiB, 0);
  TarvexRAMStatistics stats{};
  ASSERT_TRUE(getRAMStatistics(stats, nullptr));
  EXPECT_GT(stats.free + stats.active + stats.inactive + stats.wired, 0);
  EXPECT_LE(static_cast<double>(stats.free + stats.active + stats.inactive + stats.wired), totalMiB);
}

}  // namespace
