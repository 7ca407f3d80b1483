// The registry of the machine the tests run on: invariants only, and the same answer whether
// built directly or reached through the registry calls of the default source.
#include <gtest/gtest.h>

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

}  // namespace
}  // namespace tvx::os::testing
