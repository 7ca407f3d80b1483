// SPDX-License-Identifier: MIT
// This machine: every PCI device with IDs of its own gets a device path whose last node is the
// device's own bus position, below an ACPI root bridge node.
#include <gtest/gtest.h>

#include "efi_path_invariants.h"

namespace {

TEST(EfiStringLive, PathsEndAtTheDevicesOwnBusPosition) {
  const auto records = tvx::efi::testing::registryPciDevices();
  if (records.empty()) GTEST_SKIP() << "no PCI devices in this machine's registry";
  EXPECT_GT(tvx::efi::testing::expectPathsEndAtOwnBusPositions(records), 0);
}

}  // namespace
