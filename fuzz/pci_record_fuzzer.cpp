// SPDX-License-Identifier: MIT
// Reading a PCI device record from a registry entry whose properties are hostile: a "pcidebug"
// text of any shape (the bus numbers are split from it), names that claim identifiers ("IOName",
// "name", read with nameToLong), and identifier properties of any length. The record and its
// derived values (the lspci line, the packed bus/device/function) come out for every entry.
#include <fuzzer/FuzzedDataProvider.h>
#include <tarvex/pci.h>

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "fuzz_check.h"
#include "os/registry.h"
#include "os/registry_tree.h"
#include "os/source.h"

namespace {

tvx::Data bytesOf(FuzzedDataProvider& input) {
  const auto length = input.ConsumeIntegralInRange<size_t>(0, 16);
  return tvx::Data(input.ConsumeBytes<uint8_t>(length));
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  FuzzedDataProvider input(data, size);
  tvx::Dictionary properties;
  properties.insert_or_assign("vendor-id", bytesOf(input));
  properties.insert_or_assign("device-id", bytesOf(input));
  properties.insert_or_assign("class-code", bytesOf(input));
  properties.insert_or_assign("revision-id", bytesOf(input));
  properties.insert_or_assign("subsystem-id", bytesOf(input));
  properties.insert_or_assign("IOName", input.ConsumeRandomLengthString(64));
  properties.insert_or_assign("name", tvx::Data::fromText(input.ConsumeRandomLengthString(64)));
  const std::string className = input.ConsumeBool() ? "IOPCIDevice" : "IOService";
  properties.insert_or_assign("pcidebug", tvx::Data::fromText(input.ConsumeRemainingBytesAsString()));

  tvx::os::RegistryBuilder builder;
  builder.add(builder.root(), className, "device", std::move(properties));
  auto source = std::make_shared<tvx::os::Source>();
  source->setRegistry(std::move(builder).build());
  tvx::os::setActiveSource(source);

  tvx::os::RegistryHandle iterator;
  tvx::fuzzing::require(
      tvx::os::IOServiceGetMatchingServices(tvx::os::kIOMasterPortDefault, tvx::os::IOServiceMatching("IOService"),
                                            iterator.put()) == 0,
      "the entry is found");
  while (tvx::os::RegistryHandle entry{tvx::os::IOIteratorNext(iterator.get())}) {
    auto record = pciDevice::create(entry.get());
    tvx::fuzzing::require(record != nullptr, "create always answers a record");
    (void)record->lspciString();
    (void)record->fullClassString();
    const auto bus = record->bus();
    if (!bus || bus->size() < 3) tvx::fuzzing::require(record->bdf() == -1, "a short bus list gives bdf -1");
  }
  iterator.reset();
  tvx::fuzzing::require(tvx::os::handleAccounts().outstanding == 0, "no handle is left behind");
  return 0;
}
