// SPDX-License-Identifier: MIT
// Building the registry of the machine the benchmark runs on, from its sysfs, and of the largest
// fixture tree. Compare with a whole `lspci -nn` run (hyperfine): the build is to stay a small
// part of that.
#include <benchmark/benchmark.h>

#include <filesystem>

#include "os/linux/linux_registry.h"

namespace {

void BM_BuildLiveRegistry(benchmark::State& state) {
  for (auto _ : state) benchmark::DoNotOptimize(tvx::os::linux_source::buildLinuxRegistry("/"));
}
BENCHMARK(BM_BuildLiveRegistry)->Unit(benchmark::kMicrosecond);

void BM_BuildLaptopFixtureRegistry(benchmark::State& state) {
  const std::filesystem::path root = std::filesystem::path(TARVEX_FIXTURES_DIR) / "linux" / "laptop-battery-intel-gpu";
  for (auto _ : state) benchmark::DoNotOptimize(tvx::os::linux_source::buildLinuxRegistry(root));
}
BENCHMARK(BM_BuildLaptopFixtureRegistry)->Unit(benchmark::kMicrosecond);

}  // namespace
