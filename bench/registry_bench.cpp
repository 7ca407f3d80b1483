// SPDX-License-Identifier: MIT
// Matching and iterating services over registries of growing size, the `tarvex pci` listing, and
// loading a dump whose entries come again under more parents: the cost must stay linear in the
// number of entries (matching walks registry order once; handles are hash-table entries; a link's
// loop check visits only what is below the entry linked).
#include <benchmark/benchmark.h>
#include <tarvex/pci.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <string>

#include "os/registry.h"
#include "os/registry_tree.h"
#include "os/snapshot/registry_dumps.h"
#include "os/source.h"

namespace {

using namespace tvx::os;

// A registry of `count` PCI devices in groups of eight below bridges, each device with one
// framebuffer child, like a large machine's IOService plane.
std::shared_ptr<Source> pciMachine(int64_t count) {
  RegistryBuilder b;
  auto expert = b.add(b.root(), "IOPlatformExpertDevice", "Mac");
  RegistryBuilder::EntryRef bridge = expert;
  for (int64_t i = 0; i < count; ++i) {
    if (i % 8 == 0) bridge = b.add(expert, "IOPCI2PCIBridge", "IOPP");
    auto device =
        b.add(bridge, "IOPCIDevice", "display",
              {{"vendor-id", le32Data(i % 2 ? 0x8086 : 0x1002)}, {"device-id", le32Data(static_cast<uint32_t>(i))}},
              std::to_string(i % 8));
    b.add(device, "AtiFbStub", "ATY,Aji");
  }
  auto source = std::make_shared<Source>();
  source->setRegistry(std::move(b).build());
  return source;
}

// Every service of a class, iterated and released, as the PCI and graphics code does.
void BM_IterateMatchingClass(benchmark::State& state) {
  setActiveSource(pciMachine(state.range(0)));
  for (auto _ : state) {
    RegistryHandle it;
    IOServiceGetMatchingServices(kIOMasterPortDefault, IOServiceMatching("IOFramebuffer"), it.put());
    int64_t n = 0;
    while (RegistryHandle s{IOIteratorNext(it.get())}) ++n;
    benchmark::DoNotOptimize(n);
  }
  state.SetComplexityN(state.range(0));
}
BENCHMARK(BM_IterateMatchingClass)->RangeMultiplier(2)->Range(1250, 10000)->Complexity(benchmark::oN);

// The single-service lookup by "IOPropertyMatch" of the last device (the worst case).
void BM_PropertyMatchLastDevice(benchmark::State& state) {
  setActiveSource(pciMachine(state.range(0)));
  auto last = static_cast<uint32_t>(state.range(0) - 1);
  for (auto _ : state) {
    auto matching = IOServiceMatching("IOPCIDevice");
    matching->insert_or_assign("IOPropertyMatch", tvx::Dictionary{{"device-id", le32Data(last)}});
    RegistryHandle s(IOServiceGetMatchingService(kIOMasterPortDefault, matching));
    benchmark::DoNotOptimize(s.get());
  }
  state.SetComplexityN(state.range(0));
}
BENCHMARK(BM_PropertyMatchLastDevice)->RangeMultiplier(2)->Range(1250, 10000)->Complexity(benchmark::oN);

// A database naming the two vendors and the first devices of each, where the machine's
// resources are looked up.
std::filesystem::path smallPciIds() {
  static const std::filesystem::path folder = [] {
    auto dir = std::filesystem::temp_directory_path() / ("tarvex-registry-bench-" + std::to_string(::getpid()));
    std::filesystem::create_directories(dir);
    std::ofstream(dir / "pci.ids") << "1002  AMD\n\t0000  Zero\n8086  Intel\n\t0001  One\n\t0003  Three\n"
                                   << "C 03  Display controller\n\t00  VGA compatible controller\n";
    return dir;
  }();
  return folder;
}

// What `tarvex pci` does: every PCI device read, named from the database and put on its lspci
// line; each device wants its own name, so the wanted list grows with the machine.
void BM_ListEveryPciDevice(benchmark::State& state) {
  auto source = pciMachine(state.range(0));
  source->resourceDirs = {smallPciIds()};
  setActiveSource(source);
  for (auto _ : state) {
    size_t bytes = 0;
    for (const auto& device : pciDevice::readIDs()) bytes += device->lspciString().size();
    benchmark::DoNotOptimize(bytes);
  }
  state.SetComplexityN(state.range(0));
}
BENCHMARK(BM_ListEveryPciDevice)
    ->RangeMultiplier(10)
    ->Range(1000, 100000)
    ->Complexity(benchmark::oN)
    ->Unit(benchmark::kMillisecond);

// A dump of `count` entries below one parent, each of which comes again, by its ID, below a second
// parent (as a dump lists an entry under every provider it has).
snapshot::ParsedTree relinkedDump(int64_t count) {
  snapshot::ParsedTree tree;
  auto entry = [&](std::string name, std::optional<uint64_t> id) {
    tree.entries.push_back({{"IOService"}, std::move(name), std::nullopt, id, {}, {}});
    return tree.entries.size() - 1;
  };
  const size_t first = entry("first", 1), second = entry("second", 2);
  tree.tops = {first, second};
  for (int64_t i = 0; i < count; ++i) {
    const auto id = static_cast<uint64_t>(100 + i);
    const size_t a = entry("e", id), b = entry("e", id);
    tree.entries[first].children.push_back(a);
    tree.entries[second].children.push_back(b);
  }
  return tree;
}

void BM_LoadEntriesLinkedAgainByID(benchmark::State& state) {
  for (auto _ : state) {
    state.PauseTiming();
    auto tree = relinkedDump(state.range(0));
    RegistryBuilder builder;
    state.ResumeTiming();
    auto installed = snapshot::installPlane(builder, std::move(tree), Plane::Service);
    if (!installed.ok()) state.SkipWithError(installed.refusal().describe().c_str());
    benchmark::DoNotOptimize(std::move(builder).build());
  }
  state.SetComplexityN(state.range(0));
}
BENCHMARK(BM_LoadEntriesLinkedAgainByID)
    ->RangeMultiplier(10)
    ->Range(1000, 100000)
    ->Complexity(benchmark::oN)
    ->Unit(benchmark::kMillisecond);

}  // namespace
