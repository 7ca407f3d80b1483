// SPDX-License-Identifier: MIT
// The shapes that once cost far more than their size, each grown along its one dimension by
// doubling: entries that share a class chain, CPU lists of one wide range over and over, binary
// plist arrays, and PCI devices whose paths are found by entry ID. Each runs with a complexity fit
// (BigO): a fit of O(N) with a flat time per item is the check that doubling the dimension at
// most doubles the cost.
#include <benchmark/benchmark.h>
#include <plist/plist.h>

#include <cstdlib>
#include <string>

#include "os/linux/linux_kernel_values.h"
#include "os/registry.h"
#include "os/registry_tree.h"
#include "os/snapshot/ioreg_text.h"
#include "os/source.h"
#include "plist/plist_reader.h"

namespace {

// Entries, each naming the same chain of 60 classes, as `ioreg -i` prints a deep class.
void BM_EntriesSharingAClassChain(benchmark::State& state) {
  std::string chain = "IORegistryEntry:IOService";
  for (int i = 0; i < 60; ++i) chain += ":C" + std::to_string(i);
  std::string text = "+-o Root  <class IORegistryEntry, id 0x100000100>\n";
  for (int64_t i = 0; i < state.range(0); ++i)
    text += "  +-o E  <class " + chain + ", id 0x" + std::to_string(200000000 + i) + ">\n";
  for (auto _ : state) {
    auto tree = tvx::os::snapshot::parseIoregText(text);
    tvx::os::RegistryBuilder builder;
    benchmark::DoNotOptimize(tvx::os::snapshot::installPlane(builder, std::move(*tree), tvx::os::Plane::Service));
  }
  state.SetComplexityN(state.range(0));
}
BENCHMARK(BM_EntriesSharingAClassChain)->RangeMultiplier(2)->Range(1 << 8, 1 << 12)->Complexity(benchmark::oN);

// An online list of the same 65,536 CPUs over and over.
void BM_CpuListOfOneWideRange(benchmark::State& state) {
  std::string text;
  for (int64_t i = 0; i < state.range(0); ++i) text += (i ? ",0-65535" : "0-65535");
  for (auto _ : state) benchmark::DoNotOptimize(tvx::os::linux_source::parseCpuList(text));
  state.SetComplexityN(state.range(0));
}
BENCHMARK(BM_CpuListOfOneWideRange)->RangeMultiplier(2)->Range(1 << 10, 1 << 14)->Complexity(benchmark::oN);

// A binary plist of one array of distinct numbers, read and its items walked.
void BM_BinaryPlistArray(benchmark::State& state) {
  plist_t array = plist_new_array();
  for (int64_t i = 0; i < state.range(0); ++i) plist_array_append_item(array, plist_new_uint(static_cast<uint64_t>(i)));
  char* bin = nullptr;
  uint32_t length = 0;
  plist_to_bin(array, &bin, &length);
  const std::string bytes(bin, length);
  std::free(bin);
  plist_free(array);
  for (auto _ : state) {
    auto read = tvx::plist::readPlist(bytes);
    benchmark::DoNotOptimize(tvx::plist::plistArrayItems(read->get()).size());
  }
  state.SetComplexityN(state.range(0));
}
BENCHMARK(BM_BinaryPlistArray)->RangeMultiplier(2)->Range(1 << 14, 1 << 18)->Complexity(benchmark::oN);

// PCI devices, each found again by its entry ID, as `pci -v` finds each device's path.
void BM_PciDevicesFoundByID(benchmark::State& state) {
  tvx::os::RegistryBuilder b;
  auto bridge = b.add(b.root(), "AppleACPIPCI", "PCI0");
  for (int64_t i = 0; i < state.range(0); ++i)
    b.add(bridge, "IOPCIDevice", "dev", {}, std::nullopt, tvx::os::Plane::Service, uint64_t{0x200000000} + i);
  auto registry = std::move(b).build();
  auto source = std::make_shared<tvx::os::Source>();
  source->setRegistry(registry);
  tvx::os::setActiveSource(source);
  for (auto _ : state)
    for (int64_t i = 0; i < state.range(0); ++i) {
      auto matching = tvx::os::IORegistryEntryIDMatching(uint64_t{0x200000000} + i);
      matching->insert_or_assign("IOProviderClass", tvx::Value("IOPCIDevice"));
      tvx::os::IOObjectRelease(tvx::os::IOServiceGetMatchingService(tvx::os::kIOMasterPortDefault, matching));
    }
  state.SetComplexityN(state.range(0));
}
BENCHMARK(BM_PciDevicesFoundByID)->RangeMultiplier(2)->Range(1 << 10, 1 << 14)->Complexity(benchmark::oN);

}  // namespace
