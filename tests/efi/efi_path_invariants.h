// SPDX-License-Identifier: MIT
// The rule that device paths of any machine keep: each ends at the device's own bus position,
// below an ACPI root-bridge node. Checked on this machine and on the real Mac capture.
#pragma once

#include <gtest/gtest.h>
#include <tarvex/efi.h>
#include <tarvex/pci.h>

#include <map>
#include <memory>
#include <vector>

#include "efi/properties_layout.h"
#include "os/registry.h"

namespace tvx::efi::testing {

namespace os = tvx::os;

// Every PCI device of the active registry, in registry order.
inline std::vector<std::shared_ptr<pciDevice>> registryPciDevices() {
  std::vector<std::shared_ptr<pciDevice>> records;
  os::io_iterator_t it = 0;
  if (os::IOServiceGetMatchingServices(os::kIOMasterPortDefault, os::IOServiceMatching("IOPCIDevice"), &it) !=
      os::KERN_SUCCESS)
    return records;
  while (os::io_object_t entry = os::IOIteratorNext(it)) {
    records.push_back(pciDevice::create(entry));
    os::IOObjectRelease(entry);
  }
  os::IOObjectRelease(it);
  return records;
}

// Each of these devices whose IDs are its own gets a path below an ACPI node whose last node is
// the device's own bus position; answers how many were checked.
inline int expectPathsEndAtOwnBusPositions(const std::vector<std::shared_ptr<pciDevice>>& records) {
  // Devices that share IDs all find the first of them, so only unique ones are checked.
  std::map<int64_t, int> seen;
  for (const auto& r : records) ++seen[r->fullID()];

  int checked = 0;
  for (const auto& record : records) {
    if (seen[record->fullID()] != 1) continue;
    const auto hex = efiObject::stringWithArray({efiObject::create(record, {})});
    EXPECT_TRUE(hex) << record->lspciString();
    if (!hex) continue;
    const auto decoded = efiObject::decodeString(*hex);
    EXPECT_TRUE(decoded.ok()) << decoded.error->message();
    if (!decoded.ok()) continue;
    const auto& path = decoded.devices.at(0).path;
    EXPECT_GE(path.size(), 2u) << record->lspciString();
    if (path.size() < 2) continue;
    EXPECT_EQ(path.front().type, tvx::efi::kAcpiNodeType);
    const auto bus = record->bus().value_or(std::vector<tvx::Number>{});
    EXPECT_GE(bus.size(), 3u) << record->lspciString();
    if (bus.size() < 3) continue;
    EXPECT_EQ(path.back(),
              tvx::efi::pciNode(static_cast<uint8_t>(bus[2].int64Value()), static_cast<uint8_t>(bus[1].int64Value())))
        << tvx::efi::pathText(path);
    ++checked;
  }
  return checked;
}

}  // namespace tvx::efi::testing
