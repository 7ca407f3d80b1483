// SPDX-License-Identifier: MIT
// The facade from many threads at once: the shared instance is made once, and concurrent first
// requests of one report wait for a single creation instead of making it twice.
#include <gtest/gtest.h>
#include <tarvex/facade.h>

#include <array>
#include <atomic>
#include <mutex>
#include <set>

#include "concurrency/hammer.h"
#include "support/mac_fixture.h"
#include "support/scoped_source.h"

namespace {

using tvx::testing::kHammerThreads;

// Everything the threads saw, to compare once they are done.
struct Seen {
  std::mutex mutex;
  std::set<const void*> facades, cpu, ram, platform, battery;
  void add(std::set<const void*>& into, const void* p) {
    std::lock_guard lock(mutex);
    into.insert(p);
  }
};

TEST(FacadeHammer, EveryThreadGetsTheSameFacadeAndReports) {
  tvx::testing::ScopedSource source(tvx::testing::macSource(tvx::testing::MacShape::laptop()));
  Seen seen;
  tvx::testing::hammer(
      [&](int t, int) {
        auto facade = Tarvex::investigate();
        seen.add(seen.facades, facade.get());
        if (!facade) return;
        // Threads ask in different orders and through both forms.
        tvx::ErrorRef error;
        if (t % 2 == 0 && facade->batteryReport(&error)) seen.add(seen.battery, facade->batteryReport().get());
        seen.add(seen.platform, facade->platformReport().get());
        seen.add(seen.cpu, facade->cpuReport().get());
        if (facade->ramReport(&error)) seen.add(seen.ram, facade->ramReport().get());
        seen.add(seen.battery, facade->batteryReport().get());
      },
      20);
  ASSERT_EQ(seen.facades.size(), 1u);
  EXPECT_NE(*seen.facades.begin(), nullptr);
  for (const auto* reports : {&seen.cpu, &seen.ram, &seen.platform, &seen.battery}) {
    ASSERT_EQ(reports->size(), 1u);
    EXPECT_NE(*reports->begin(), nullptr);
  }
}

// Had two threads both made the battery report, each would have answered its own.
TEST(FacadeHammer, ConcurrentFirstRequestsMakeOneReport) {
  tvx::testing::ScopedSource source(tvx::testing::macSource(tvx::testing::MacShape::laptop()));
  auto facade = Tarvex::init();
  ASSERT_NE(facade, nullptr);
  std::array<std::atomic<const void*>, kHammerThreads> got{};
  tvx::testing::hammer([&](int t, int) { got[static_cast<size_t>(t)] = facade->batteryReport().get(); }, 1);
  for (const auto& p : got) EXPECT_EQ(p.load(), got[0].load());
  EXPECT_NE(got[0].load(), nullptr);
}

}  // namespace
