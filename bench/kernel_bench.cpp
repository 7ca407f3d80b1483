// SPDX-License-Identifier: MIT
// What a kernel value read and the CPU and RAM report initialisers cost on this machine.
#include <benchmark/benchmark.h>
#include <tarvex/cpu_report.h>
#include <tarvex/ram_report.h>
#include <tarvex/sysctl.h>

#include <optional>
#include <string>

namespace {

void numericKernelValue(benchmark::State& state, const char* key) {
  for (auto _ : state) {
    double value = 0;
    benchmark::DoNotOptimize(sysctlDoubleForKey(key, value, nullptr));
    benchmark::DoNotOptimize(value);
  }
}

void textKernelValue(benchmark::State& state, const char* key) {
  for (auto _ : state) {
    std::optional<std::string> value;
    benchmark::DoNotOptimize(sysctlNSStringForKey(key, value, nullptr));
    benchmark::DoNotOptimize(value);
  }
}

void cpuReport(benchmark::State& state) {
  for (auto _ : state) benchmark::DoNotOptimize(TarvexCPUReport::initWithError(nullptr));
}

void ramReport(benchmark::State& state) {
  for (auto _ : state) benchmark::DoNotOptimize(TarvexRAMReport::initWithError(nullptr));
}

}  // namespace

BENCHMARK_CAPTURE(numericKernelValue, hw_memsize, "hw.memsize");
BENCHMARK_CAPTURE(numericKernelValue, hw_byteorder, "hw.byteorder");
BENCHMARK_CAPTURE(textKernelValue, hw_model, "hw.model");
BENCHMARK_CAPTURE(numericKernelValue, hw_packages, "hw.packages");
BENCHMARK_CAPTURE(numericKernelValue, machdep_cpu_core_count, "machdep.cpu.core_count");
BENCHMARK_CAPTURE(numericKernelValue, machdep_cpu_thread_count, "machdep.cpu.thread_count");
BENCHMARK_CAPTURE(numericKernelValue, hw_cpufrequency, "hw.cpufrequency");
BENCHMARK_CAPTURE(numericKernelValue, hw_l2cachesize, "hw.l2cachesize");
BENCHMARK_CAPTURE(numericKernelValue, hw_l3cachesize, "hw.l3cachesize");
BENCHMARK_CAPTURE(numericKernelValue, hw_cputype, "hw.cputype");
BENCHMARK_CAPTURE(textKernelValue, machdep_cpu_vendor, "machdep.cpu.vendor");
BENCHMARK_CAPTURE(textKernelValue, machdep_cpu_brand_string, "machdep.cpu.brand_string");
BENCHMARK_CAPTURE(numericKernelValue, hw_pagesize, "hw.pagesize");
BENCHMARK(cpuReport);
BENCHMARK(ramReport);
