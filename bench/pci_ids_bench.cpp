// SPDX-License-Identifier: MIT
// readIDs and the pci.ids parse against a bare loop that only reads the system's full pci.ids in
// the same pieces through the same block buffer: what naming the devices adds to reading the file.
#include <benchmark/benchmark.h>
#include <tarvex/pci.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <optional>
#include <string>

#include "os/process_environment.h"
#include "os/registry_tree.h"
#include "os/source.h"
#include "pci/pci_ids.h"

namespace {

std::optional<std::filesystem::path> systemDatabase() {
  for (const auto& dir : tvx::os::hostResourceDirs("/", std::nullopt)) {
    auto path = dir / "pci.ids";
    if (std::filesystem::is_regular_file(path)) return path;
  }
  return std::nullopt;
}

void BM_BareLineLoop(benchmark::State& state) {
  auto path = systemDatabase();
  if (!path) return state.SkipWithError("no system pci.ids (install the pci.ids package)");
  size_t bytes = 0;
  for (auto _ : state) {
    std::ifstream in(*path, std::ios::binary);
    tvx::pci::LinePieces pieces(in, tvx::pci::kLinePieceLimit);
    size_t lines = 0;
    while (auto piece = pieces.next()) {
      benchmark::DoNotOptimize(piece->data());
      ++lines;
    }
    benchmark::DoNotOptimize(lines);
    bytes = std::filesystem::file_size(*path);
  }
  state.SetBytesProcessed(static_cast<int64_t>(bytes) * state.iterations());
}
BENCHMARK(BM_BareLineLoop)->Unit(benchmark::kMicrosecond);

void BM_ParsePciIds(benchmark::State& state) {
  auto path = systemDatabase();
  if (!path) return state.SkipWithError("no system pci.ids (install the pci.ids package)");
  size_t bytes = 0;
  for (auto _ : state) {
    std::ifstream in(*path, std::ios::binary);
    auto tables = tvx::pci::parsePciIds(in);
    benchmark::DoNotOptimize(tables.vendors.size());
    bytes = std::filesystem::file_size(*path);
  }
  state.SetBytesProcessed(static_cast<int64_t>(bytes) * state.iterations());
}
BENCHMARK(BM_ParsePciIds)->Unit(benchmark::kMicrosecond);

// A laptop-sized registry: 32 PCI devices of several vendors and classes.
std::shared_ptr<tvx::os::Source> laptopSource(const std::filesystem::path& database) {
  tvx::os::RegistryBuilder b;
  auto bridge = b.add(b.root(), "IOPCIBridge", "PCI0");
  const uint32_t vendors[] = {0x8086, 0x10de, 0x1002, 0x14e4, 0x1b4b, 0x144d, 0x106b, 0x8086};
  const uint32_t classes[] = {0x030000, 0x0c0330, 0x020000, 0x060400, 0x010802, 0x040300, 0x0c0500, 0x028000};
  for (uint32_t i = 0; i < 32; ++i) {
    b.add(bridge, "IOPCIDevice", "DEV" + std::to_string(i),
          {{"vendor-id", tvx::os::le32Data(vendors[i % 8])},
           {"device-id", tvx::os::le32Data(0x1000 + 0x111 * i)},
           {"class-code", tvx::os::le32Data(classes[i % 8])},
           {"pcidebug", "0:" + std::to_string(i) + ":0"}});
  }
  auto source = std::make_shared<tvx::os::Source>();
  source->setRegistry(std::move(b).build());
  source->resourceDirs = {database.parent_path()};
  return source;
}

void BM_ReadIDs(benchmark::State& state) {
  auto path = systemDatabase();
  if (!path) return state.SkipWithError("no system pci.ids (install the pci.ids package)");
  tvx::os::setActiveSource(laptopSource(*path));
  size_t named = 0;
  for (auto _ : state) {
    auto devices = pciDevice::readIDs();
    named = static_cast<size_t>(
        std::count_if(devices.begin(), devices.end(), [](auto& d) { return d->vendorString().has_value(); }));
    benchmark::DoNotOptimize(devices.data());
  }
  state.counters["named"] = static_cast<double>(named);
  state.SetBytesProcessed(static_cast<int64_t>(std::filesystem::file_size(*path)) * state.iterations());
  tvx::os::setActiveSource(nullptr);
}
BENCHMARK(BM_ReadIDs)->Unit(benchmark::kMicrosecond);

}  // namespace
