// SPDX-License-Identifier: MIT
// The registry of the machine the tests run on: invariants only, and the same answer whether
// built directly or reached through the registry calls of the default source.
#include <gtest/gtest.h>

#include <cstdio>
#include <memory>
#include <set>
#include <sstream>
#include <tuple>

#include "os/registry.h"
#include "registry_fixture.h"

namespace tvx::os::testing {
namespace {

TEST(LiveRegistryTest, EveryPCIFunctionHasItsPosition) {
  auto r = buildLinuxRegistry("/");
  auto functions = entriesOfClass(*r, "IOPCIDevice");
  if (!std::filesystem::exists("/sys/class/pci_bus") || std::filesystem::is_empty("/sys/class/pci_bus"))
    GTEST_SKIP() << "this machine has no PCI bus";
  ASSERT_GT(functions.size(), 0u);
  for (EntryRef fn : functions) {
    const Value* pcidebug = property(*r, fn, "pcidebug");
    ASSERT_TRUE(pcidebug && pcidebug->asString()) << r->entry(fn).name;
  }
}

TEST(LiveRegistryTest, AtMostOnePrimaryInterfaceEachWithAnAddress) {
  auto r = buildLinuxRegistry("/");
  auto interfaces = entriesOfClass(*r, "IOEthernetInterface");
  size_t primaries = 0;
  for (EntryRef interface : interfaces) {
    if (*property(*r, interface, "IOPrimaryInterface") == Value(true)) ++primaries;
    const Value* mac = property(*r, *r->parent(interface, Plane::Service), "IOMACAddress");
    ASSERT_TRUE(mac && mac->asData());
    EXPECT_EQ(mac->asData()->size(), 6u);
  }
  EXPECT_EQ(primaries, interfaces.empty() ? 0u : 1u);
}

TEST(LiveRegistryTest, SameFunctionsThroughTheDefaultSource) {
  auto direct = entriesOfClass(*buildLinuxRegistry("/"), "IOPCIDevice").size();
  io_iterator_t iterator = 0;
  ASSERT_EQ(IOServiceGetMatchingServices(kIOMasterPortDefault, IOServiceMatching("IOPCIDevice"), &iterator),
            KERN_SUCCESS);
  size_t viaCalls = 0;
  while (io_object_t fn = IOIteratorNext(iterator)) {
    ++viaCalls;
    IOObjectRelease(fn);
  }
  IOObjectRelease(iterator);
  EXPECT_EQ(viaCalls, direct);
}

// bus, device, function, vendor, device ID
using Function = std::tuple<unsigned, unsigned, unsigned, unsigned, unsigned>;

uint32_t le32(const Value* v) {
  const Data* d = v ? v->asData() : nullptr;
  if (!d || d->size() != 4) return 0xffffffff;
  return d->bytes[0] | d->bytes[1] << 8 | d->bytes[2] << 16 | static_cast<uint32_t>(d->bytes[3]) << 24;
}

// The functions lspci sees are the registry's, with the same identifiers ("pcidebug" has no
// domain, so functions are compared by bus position across all domains).
TEST(LiveRegistryTest, SameFunctionsAsLspci) {
  std::unique_ptr<FILE, int (*)(FILE*)> pipe(::popen("lspci -n -D 2>/dev/null", "r"), ::pclose);
  std::multiset<Function> listed;
  char line[512];
  while (pipe && std::fgets(line, sizeof line, pipe.get())) {
    unsigned domain, bus, dev, fn, cls, vendor, device;
    if (std::sscanf(line, "%x:%x:%x.%x %x: %x:%x", &domain, &bus, &dev, &fn, &cls, &vendor, &device) == 7)
      listed.emplace(bus, dev, fn, vendor, device);
  }
  if (listed.empty()) GTEST_SKIP() << "lspci is missing or lists no function";

  auto r = buildLinuxRegistry("/");
  std::multiset<Function> registered;
  for (EntryRef fn : entriesOfClass(*r, "IOPCIDevice")) {
    unsigned bus = 0, dev = 0, func = 0;
    const Value* pcidebug = property(*r, fn, "pcidebug");
    ASSERT_TRUE(pcidebug && pcidebug->asString());
    ASSERT_EQ(std::sscanf(pcidebug->asString()->c_str(), "%u:%u:%u", &bus, &dev, &func), 3);
    registered.emplace(bus, dev, func, le32(property(*r, fn, "vendor-id")), le32(property(*r, fn, "device-id")));
  }
  EXPECT_EQ(registered, listed);
}

}  // namespace
}  // namespace tvx::os::testing
