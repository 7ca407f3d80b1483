// SPDX-License-Identifier: MIT
// How the device-properties string scales: building it for n devices (one registry lookup and
// one walk per device) and reading it back, against the bare hexadecimal-to-bytes pass that any
// reader of the text must make.
#include <benchmark/benchmark.h>
#include <tarvex/efi.h>
#include <tarvex/pci.h>

#include <memory>
#include <string>
#include <vector>

#include "efi/properties_layout.h"
#include "efi/text_encodings.h"
#include "foundation/text_scan.h"
#include "os/registry_tree.h"
#include "os/source.h"

namespace {

// n devices, each behind its own PCI-to-PCI bridge below one root bridge, with IDs 0x1000 + i.
std::shared_ptr<tvx::os::Source> machineWith(int n) {
  tvx::os::RegistryBuilder b;
  auto root = b.add(b.root(), "AppleACPIPCI", "PCI0", {{"name", tvx::os::textData("PNP0A08")}, {"_UID", "0"}});
  for (int i = 0; i < n; ++i) {
    const std::string at = std::to_string(i % 32) + ":0";
    auto bridge = b.add(root, "IOPCIDevice", "BR", {{"pcidebug", "0:" + at}});
    auto through = b.add(bridge, "IOPCI2PCIBridge", "IOPP");
    b.add(through, "IOPCIDevice", "DEV",
          {{"vendor-id", tvx::os::le32Data(0x8086)},
           {"device-id", tvx::os::le32Data(static_cast<uint32_t>(0x1000 + i))},
           {"pcidebug", std::to_string(i + 1) + ":0:0"}});
  }
  auto source = std::make_shared<tvx::os::Source>();
  source->setRegistry(std::move(b).build());
  return source;
}

tvx::Dictionary eightProperties() {
  tvx::Dictionary p;
  for (int i = 0; i < 8; ++i)
    p.insert_or_assign("property-" + std::to_string(i), tvx::Number::uint32(static_cast<uint32_t>(i)));
  return p;
}

void BM_StringWithArray(benchmark::State& state) {
  const int n = static_cast<int>(state.range(0));
  auto previous = tvx::os::activeSource();
  tvx::os::setActiveSource(machineWith(n));
  std::vector<std::shared_ptr<efiObject>> objects;
  for (int i = 0; i < n; ++i) {
    auto device = pciDevice::make();
    device->setVendor(tvx::Number::uint32(0x8086));
    device->setDevice(tvx::Number::uint32(static_cast<uint32_t>(0x1000 + i)));
    objects.push_back(efiObject::create(device, eightProperties()));
  }
  for (auto _ : state) benchmark::DoNotOptimize(efiObject::stringWithArray(objects));
  state.SetComplexityN(n);
  tvx::os::setActiveSource(previous);
}
BENCHMARK(BM_StringWithArray)->RangeMultiplier(4)->Range(1, 256)->Complexity();

// The same shape of string written without a registry, for the readers below.
std::string layoutText(int n) {
  std::vector<tvx::efi::Device> devices;
  for (int i = 0; i < n; ++i) {
    tvx::efi::Device d{
        {tvx::efi::acpiNode(0x0A08, 0), tvx::efi::pciNode(0, static_cast<uint8_t>(i % 32)), tvx::efi::pciNode(0, 0)},
        {}};
    for (const auto& [name, value] : eightProperties())
      d.properties.push_back({name, tvx::efi::integerBytes(value.asNumber()->int64Value(), 4)});
    devices.push_back(std::move(d));
  }
  return tvx::hexFromBytes(tvx::efi::writeLayout(devices));
}

void BM_DecodeString(benchmark::State& state) {
  const std::string hex = layoutText(static_cast<int>(state.range(0)));
  for (auto _ : state) benchmark::DoNotOptimize(efiObject::decodeString(hex));
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * hex.size()));
}
BENCHMARK(BM_DecodeString)->RangeMultiplier(4)->Range(1, 256);

void BM_HexToBytesOnly(benchmark::State& state) {
  const std::string hex = layoutText(static_cast<int>(state.range(0)));
  for (auto _ : state) benchmark::DoNotOptimize(tvx::efi::bytesFromHex(hex));
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * hex.size()));
}
BENCHMARK(BM_HexToBytesOnly)->RangeMultiplier(4)->Range(1, 256);

}  // namespace
