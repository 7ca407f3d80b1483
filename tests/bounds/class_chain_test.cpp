// SPDX-License-Identifier: MIT
// Class chains that would make matching by class cost more than a few steps per entry: one header
// naming more classes than any real chain holds, chains that grow one class per entry from either
// end, and a registry explorer file is refused naming the class chain limit; a chain within it
// reads and matches as any other.
#include <gtest/gtest.h>

#include <string>

#include "os/registry_tree.h"
#include "os/snapshot/ioreg_text.h"

namespace tvx::os::snapshot {
namespace {

std::string entryLine(int depth, const std::string& chain, int id) {
  return std::string(2 * static_cast<size_t>(depth), ' ') + "+-o E" + std::to_string(id) + "  <class " + chain +
         ", id 0x" + std::to_string(1000 + id) + ">\n";
}

// A chain of n classes of our own below IOService, top first as `ioreg -i` prints it.
std::string longChain(int n) {
  std::string chain = "IORegistryEntry:IOService";
  for (int i = 0; i < n; ++i) chain += ":C" + std::to_string(i);
  return chain;
}

Result<std::shared_ptr<const Registry>> load(const std::string& text) {
  auto tree = parseIoregText(text);
  if (!tree.ok()) return std::move(tree).refusal();
  RegistryBuilder builder;
  if (auto installed = installPlane(builder, std::move(*tree), Plane::Service); !installed.ok())
    return std::move(installed).refusal();
  return std::move(builder).build();
}

TEST(ClassChainLimit, LongerChainsAreRefusedNamingTheLimit) {
  struct Row {
    const char* name;
    std::string text;
  };
  std::string growingDown, growingUp, shared;
  for (int i = 0; i < 100; ++i) {
    // Each entry names a class below the last one taught: the chain grows at its bottom.
    growingDown += entryLine(0, "C" + std::to_string(i) + ":C" + std::to_string(i + 1), i);
    // Each entry gives the last class taught a superclass: the chain grows at its top.
    growingUp += entryLine(0, "C" + std::to_string(i + 1) + ":C" + std::to_string(i), i);
  }
  for (int i = 0; i < 5; ++i) shared += entryLine(0, longChain(2000), i);
  const Row rows[] = {
      {"one header of 100 classes", entryLine(0, longChain(100), 1)},
      {"entries sharing a chain of 2,000 classes", shared},
      {"a chain growing at its bottom", growingDown},
      {"a chain growing at its top", growingUp},
  };
  for (const Row& row : rows) {
    auto registry = load(row.text);
    ASSERT_FALSE(registry.ok()) << row.name;
    EXPECT_NE(registry.refusal().describe().find("class chain limit"), std::string::npos)
        << row.name << ": " << registry.refusal().describe();
  }
}

TEST(ClassChainLimit, AChainWithinTheLimitMatchesItsAncestors) {
  const int classes = static_cast<int>(kClassChainLimit) - 4;  // with IOService, IORegistryEntry, OSObject
  auto registry = load(entryLine(0, longChain(classes), 1));
  ASSERT_TRUE(registry.ok()) << registry.refusal().describe();
  const std::string bottom = "C" + std::to_string(classes - 1);
  EXPECT_TRUE((*registry)->conformsTo(bottom, "C0"));
  EXPECT_TRUE((*registry)->conformsTo(bottom, "IOService"));
  EXPECT_EQ((*registry)->classChain(bottom).size(), kClassChainLimit - 1);
}

}  // namespace
}  // namespace tvx::os::snapshot
