// SPDX-License-Identifier: MIT
// The registry-backed reports and the facade's keeping of them, on the laptop fixture tree (its
// registry built once, as a process does). Making a report is a few lookups and property copies;
// the facade's answer for a held report costs one uncontended lock, the price of never making a
// report twice when threads ask first at the same time.
#include <benchmark/benchmark.h>
#include <tarvex/facade.h>

#include <filesystem>

#include "foundation/dates.h"
#include "os/source.h"

namespace {

// Installs the laptop fixture as the active source for the benchmark's lifetime.
struct LaptopSource {
  LaptopSource() {
    const auto root = std::filesystem::path(TARVEX_FIXTURES_DIR) / "linux" / "laptop-battery-intel-gpu";
    tvx::os::setActiveSource(tvx::os::makeLiveSource(root));
  }
};

void BM_MakePlatformReport(benchmark::State& state) {
  LaptopSource laptop;
  for (auto _ : state) benchmark::DoNotOptimize(TarvexPlatformReport::initWithMasterPort(0, nullptr));
}
BENCHMARK(BM_MakePlatformReport)->Unit(benchmark::kMicrosecond);

void BM_MakeBatteryReport(benchmark::State& state) {
  LaptopSource laptop;
  for (auto _ : state) benchmark::DoNotOptimize(TarvexBatteryReport::initWithMasterPort(0, nullptr));
}
BENCHMARK(BM_MakeBatteryReport)->Unit(benchmark::kMicrosecond);

void BM_BatteryUpdate(benchmark::State& state) {
  LaptopSource laptop;
  auto report = TarvexBatteryReport::initWithMasterPort(0, nullptr);
  for (auto _ : state) report->update();
}
BENCHMARK(BM_BatteryUpdate)->Unit(benchmark::kMicrosecond);

void BM_FacadeHeldReport(benchmark::State& state) {
  LaptopSource laptop;
  auto facade = Tarvex::init();
  facade->platformReport();
  for (auto _ : state) benchmark::DoNotOptimize(facade->platformReport());
}
BENCHMARK(BM_FacadeHeldReport)->Threads(1)->Threads(8);

void BM_StartOfLocalDay(benchmark::State& state) {
  for (auto _ : state) benchmark::DoNotOptimize(tvx::startOfLocalDay(2013, 10, 31));
}
BENCHMARK(BM_StartOfLocalDay);

}  // namespace
