// SPDX-License-Identifier: MIT
// How time and memory grow with hostile sizes of outside input: a pci.ids whose one line is many
// megabytes, a `sysctl -a` dump of many megabytes, and a registry chain of many thousand PCI
// bridges walked for an EFI device path. Each runs at growing sizes; time per byte (or per level)
// staying flat shows linear growth, and the peak resident memory counter shows what it costs.
#include <benchmark/benchmark.h>
#include <sys/resource.h>
#include <tarvex/efi.h>
#include <tarvex/pci.h>

#include <sstream>
#include <string>

#include "os/registry.h"
#include "os/registry_tree.h"
#include "os/snapshot/kernel_dumps.h"
#include "os/source.h"
#include "pci/pci_ids.h"

namespace {

double peakResidentMiB() {
  rusage usage{};
  getrusage(RUSAGE_SELF, &usage);
  return static_cast<double>(usage.ru_maxrss) / 1024.0;
}

void BM_PciIdsOneHugeLine(benchmark::State& state) {
  const auto bytes = static_cast<size_t>(state.range(0));
  const std::string text = "8086  " + std::string(bytes, 'x') + "\n\t0166  Graphics\n";
  for (auto _ : state) {
    std::istringstream in(text);
    auto tables = tvx::pci::parsePciIds(in);
    benchmark::DoNotOptimize(tables);
  }
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * text.size()));
  state.counters["peakRSS_MiB"] = peakResidentMiB();
}
BENCHMARK(BM_PciIdsOneHugeLine)->RangeMultiplier(4)->Range(1 << 20, 1 << 26)->Unit(benchmark::kMillisecond);

void BM_SysctlDumpOfManyMegabytes(benchmark::State& state) {
  std::string text;
  for (int64_t i = 0; i < state.range(0); ++i)
    text += "kern.sample.value" + std::to_string(i) + ": " + std::to_string(i * 4096) + "\n";
  for (auto _ : state) benchmark::DoNotOptimize(tvx::os::snapshot::parseSysctlDump(text));
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * text.size()));
  state.counters["peakRSS_MiB"] = peakResidentMiB();
}
BENCHMARK(BM_SysctlDumpOfManyMegabytes)->RangeMultiplier(8)->Range(1 << 12, 1 << 21)->Unit(benchmark::kMillisecond);

// A device below `depth` PCI-to-PCI bridges under one root bridge: its device path has a PCI node
// per level.
void BM_EfiPathThroughDeepBridges(benchmark::State& state) {
  tvx::os::RegistryBuilder b;
  auto at = b.add(b.root(), "AppleACPIPCI", "PCI0", {{"name", tvx::os::textData("PNP0A08")}, {"_UID", "0"}});
  for (int64_t i = 0; i < state.range(0); ++i)
    at = b.add(at, "IOPCIDevice", "bridge",
               {{"pcidebug", tvx::os::textData("0:1:0")}, {"vendor-id", tvx::os::le32Data(0x8086)}});
  b.add(at, "IOPCIDevice", "GFX0",
        {{"pcidebug", tvx::os::textData("1:0:0")},
         {"vendor-id", tvx::os::le32Data(0x1002)},
         {"device-id", tvx::os::le32Data(0x6810)}});
  auto source = std::make_shared<tvx::os::Source>();
  source->setRegistry(std::move(b).build());
  tvx::os::setActiveSource(source);
  auto gpu = pciDevice::make();
  gpu->setVendor(tvx::Number::uint32(0x1002));
  gpu->setDevice(tvx::Number::uint32(0x6810));
  const std::vector<std::shared_ptr<efiObject>> objects = {efiObject::create(gpu, {})};
  for (auto _ : state) benchmark::DoNotOptimize(efiObject::stringWithArray(objects));
  state.SetItemsProcessed(state.iterations() * state.range(0));
  state.counters["peakRSS_MiB"] = peakResidentMiB();
}
BENCHMARK(BM_EfiPathThroughDeepBridges)->RangeMultiplier(8)->Range(64, 1 << 15)->Unit(benchmark::kMillisecond);

}  // namespace
