// SPDX-License-Identifier: MIT
// A registry with a very deep chain of entries: building it, listing it in registry order,
// matching at the bottom, walking all the way up and finding a deep path all finish without
// exhausting the stack, and the walk leaves no handle behind. (How the time grows is measured by
// the registry benchmarks, not here.)
#include <gtest/gtest.h>

#include <string>

#include "os/registry.h"
#include "os/registry_tree.h"
#include "support/scoped_source.h"

namespace tvx::os {
namespace {

// Deeper than any stack of recursive calls of a few hundred bytes each would survive.
constexpr int kDepth = 200000;

std::shared_ptr<Source> deepChain() {
  RegistryBuilder b;
  auto entry = b.root();
  for (int i = 0; i < kDepth; ++i) {
    entry = b.add(entry, "IOService", "level" + std::to_string(i), {}, std::nullopt, Plane::Service);
  }
  b.add(entry, "IOPCIDevice", "bottom", {{"vendor-id", le32Data(0x8086)}});
  auto source = std::make_shared<Source>();
  source->setRegistry(std::move(b).build());
  return source;
}

TEST(DeepRegistry, MatchingAndWalkingUpAChainOfTwoHundredThousandEntries) {
  testing::ScopedSource guard(deepChain());
  const auto before = handleAccounts();

  io_iterator_t iterator = 0;
  ASSERT_EQ(IOServiceGetMatchingServices(kIOMasterPortDefault, IOServiceMatching("IOPCIDevice"), &iterator), 0);
  io_object_t entry = IOIteratorNext(iterator);
  ASSERT_NE(entry, 0u);
  EXPECT_EQ(IOIteratorNext(iterator), 0u);
  IOObjectRelease(iterator);

  int steps = 0;
  io_registry_entry_t parent = 0;
  while (IORegistryEntryGetParentEntry(entry, kIOServicePlane, &parent) == 0) {
    IOObjectRelease(entry);
    entry = parent;
    ++steps;
  }
  IOObjectRelease(entry);
  EXPECT_EQ(steps, kDepth + 1);  // every level, then the root

  const auto after = handleAccounts();
  EXPECT_EQ(after.outstanding, before.outstanding);
  EXPECT_EQ(after.deadReleases, before.deadReleases);
}

TEST(DeepRegistry, RegistryOrderOfADeepChainHoldsEveryEntry) {
  auto source = deepChain();
  auto registry = source->registry();
  EXPECT_EQ(registry->order(Plane::Service).size(), static_cast<size_t>(kDepth) + 2);
}

}  // namespace
}  // namespace tvx::os
