// This machine: every PCI device with IDs of its own gets a device path whose last node is the
// device's own bus position, below an ACPI root bridge node.
#include <tarvex/efi.h>
#include <tarvex/pci.h>

#include <gtest/gtest.h>

#include <map>
#include <memory>
#include <vector>

#include "os/registry.h"
#include "pci/efi_layout.h"

namespace {

namespace os = tvx::os;

std::vector<std::shared_ptr<pciDevice>> livePciDevices() {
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

TEST(EfiStringLive, PathsEndAtTheDevicesOwnBusPosition) {
  const auto records = livePciDevices();
  if (records.empty()) GTEST_SKIP() << "no PCI devices in this machine's registry";
  // Devices that share IDs all find the first of them, so only unique ones are checked.
  std::map<int64_t, int> seen;
  for (const auto& r : records) ++seen[r->fullID()];

  int checked = 0;
  for (const auto& record : records) {
    if (seen[record->fullID()] != 1) continue;
    const auto hex = efiObject::stringWithArray({efiObject::create(record, {})});
    ASSERT_TRUE(hex) << record->lspciString();
    const auto decoded = efiObject::decodeString(*hex);
    ASSERT_TRUE(decoded.ok()) << decoded.error->message();
    const auto& path = decoded.devices.at(0).path;
    ASSERT_GE(path.size(), 2u) << record->lspciString();
    EXPECT_EQ(path.front().type, tvx::efi::kAcpiNodeType);
    const auto bus = record->bus().value_or(std::vector<tvx::Number>{});
    ASSERT_GE(bus.size(), 3u);
    EXPECT_EQ(path.back(), tvx::efi::pciNode(static_cast<uint8_t>(bus[2].int64Value()),
                                              static_cast<uint8_t>(bus[1].int64Value())))
        << tvx::efi::pathText(path);
    ++checked;
  }
  EXPECT_GT(checked, 0);
}

}  // namespace
