// SPDX-License-Identifier: MIT
// The PCI listing and the EFI device-properties string with each registry call failing at each
// of its uses in turn, on the invented Mac. The listing never grows and never invents a device;
// the string is the healthy one or absent, never a different one; no handle leaks either way.
#include <gtest/gtest.h>
#include <tarvex/efi.h>
#include <tarvex/pci.h>

#include <set>
#include <string>
#include <vector>

#include "faults/fault_sweep.h"
#include "os/registry.h"
#include "support/mac_machine.h"
#include "support/scoped_source.h"

namespace {

using tvx::os::faults::Call;

std::set<int16_t> positions(const std::vector<std::shared_ptr<pciDevice>>& devices) {
  std::set<int16_t> out;
  for (const auto& d : devices) out.insert(d->bdf());
  return out;
}

std::optional<std::string> gpuString(const std::shared_ptr<pciDevice>& gpu) {
  return efiObject::stringWithArray(
      {efiObject::create(gpu, {{"AAPL,ig-platform-id", tvx::Number::uint32(0x01660003)}})});
}

// The devices of the invented Mac, the GPU first.
std::vector<std::shared_ptr<pciDevice>> readIDsOrFail() {
  auto devices = pciDevice::readIDs();
  EXPECT_EQ(devices.size(), 2u);
  return devices;
}

class PciFaults : public ::testing::Test {
 protected:
  tvx::testing::ScopedSource guard{tvx::testing::macMachine()};
};

TEST_F(PciFaults, TheListingOnlyLosesDevices) {
  const auto healthy = readIDsOrFail();
  int reached = 0;
  for (Call call : tvx::testing::registryCalls()) {
    reached += tvx::testing::sweepFaults(call, tvx::os::kIOReturnNotFound, [&](const tvx::testing::FaultStep& step) {
                 const auto listed = pciDevice::readIDs();
                 EXPECT_LE(listed.size(), healthy.size()) << tvx::testing::describe(step);
                 for (int16_t at : positions(listed))
                   EXPECT_TRUE(at == -1 || positions(healthy).count(at))
                       << tvx::testing::describe(step) << ": device at " << at;
               }) > 0;
  }
  // Matching, lookup, iterator, entry ID, properties, class name, and the parents up to each
  // device's host bridge, which numbers its domain.
  EXPECT_EQ(reached, 7);
}

TEST_F(PciFaults, TheEfiStringIsTheHealthyOneOrAbsent) {
  const auto devices = readIDsOrFail();
  const auto gpu = devices.front();
  const auto healthy = gpuString(gpu);
  ASSERT_TRUE(healthy.has_value());
  int reached = 0;
  for (Call call : tvx::testing::registryCalls()) {
    reached += tvx::testing::sweepFaults(call, tvx::os::kIOReturnNotFound, [&](const tvx::testing::FaultStep& step) {
                 const auto answer = gpuString(gpu);
                 EXPECT_TRUE(!answer || *answer == *healthy) << tvx::testing::describe(step) << ": " << *answer;
               }) > 0;
  }
  // The device's lookup (by its own matching dictionary), the parents on the way up, properties,
  // and each level's class (a PCI function without "pcidebug" is a level by its class).
  EXPECT_EQ(reached, 4);
}

}  // namespace
