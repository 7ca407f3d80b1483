// SPDX-License-Identifier: MIT
// A small registry of PCI entries under one root bridge, installed as the active source for a
// test, with handles to its entries by name. Every handle the test takes through it is released
// at the end, and the test fails if the code under test leaked one or released one twice.
#pragma once

#include <gtest/gtest.h>
#include <tarvex/values.h>

#include <map>
#include <memory>
#include <string>
#include <vector>

#include "os/registry.h"
#include "os/registry_tree.h"
#include "support/scoped_source.h"

namespace tvx::testing {

struct PciEntry {
  std::string name;
  std::string className = "IOPCIDevice";
  Dictionary properties;
};

class PciRegistryTest : public ::testing::Test {
 protected:
  // Builds the registry: every entry under one "PCI0" bridge, in the order given.
  void install(const std::vector<PciEntry>& entries) {
    os::RegistryBuilder b;
    auto bridge = b.add(b.root(), "IOPCIBridge", "PCI0", {{"name", os::textData("PNP0A08")}});
    for (const auto& e : entries) b.add(bridge, e.className, e.name, e.properties);
    source_->setRegistry(std::move(b).build());
  }

  // A handle to the entry of that name, released when the test ends.
  os::io_registry_entry_t entry(const std::string& name) {
    std::string path = "IOService:/PCI0/" + name;
    auto handle = os::IORegistryEntryFromPath(os::kIOMasterPortDefault, path.c_str());
    EXPECT_NE(handle, 0u) << "no entry " << name;
    taken_.push_back(handle);
    return handle;
  }

  os::Source& source() { return *source_; }

  void TearDown() override {
    for (auto h : taken_) os::IOObjectRelease(h);
    auto after = os::handleAccounts();
    EXPECT_EQ(after.outstanding, before_.outstanding) << "a registry handle leaked";
    EXPECT_EQ(after.deadReleases, before_.deadReleases) << "a registry handle was released twice";
  }

 private:
  std::shared_ptr<os::Source> source_ = std::make_shared<os::Source>();
  ScopedSource guard_{source_};
  os::HandleAccounts before_ = os::handleAccounts();
  std::vector<os::io_registry_entry_t> taken_;
};

}  // namespace tvx::testing
