// SPDX-License-Identifier: MIT
// Device paths of whole machines. The Linux machine shapes under tests/fixtures/linux/ are read
// through the Linux registry as the tool reads this machine: the walk must meet the host bridges'
// ACPI identities and the bridges between, as the sysfs trees lay them out. The real capture of a
// Mac laptop, where present: its PCI devices, some behind root ports, get device paths that end
// at their own bus positions below PciRoot(0x0).
#include <gtest/gtest.h>
#include <tarvex/efi.h>
#include <tarvex/pci.h>

#include <optional>
#include <string>
#include <vector>

#include "efi_path_invariants.h"
#include "os/snapshot/snapshot_source.h"
#include "os/source.h"
#include "support/real_capture.h"
#include "support/scoped_source.h"

namespace {

std::shared_ptr<tvx::os::Source> linuxMachine(const std::string& shape) {
  return tvx::os::makeLiveSource(std::string(TARVEX_FIXTURES_DIR) + "/linux/" + shape);
}

std::optional<std::string> pathOf(uint32_t vendor, uint32_t device) {
  auto record = pciDevice::make();
  record->setVendor(tvx::Number::uint32(vendor));
  record->setDevice(tvx::Number::uint32(device));
  const auto hex = efiObject::stringWithArray({efiObject::create(record, {})});
  if (!hex) return std::nullopt;
  const auto decoded = efiObject::decodeString(*hex);
  if (!decoded.ok()) return "unreadable: " + decoded.error->message();
  return tvx::efi::pathText(decoded.devices.at(0).path);
}

TEST(EfiLinuxMachines, PathsFollowTheSysfsTree) {
  struct Row {
    const char* shape;
    uint32_t vendor, device;
    std::optional<std::string> path;
  };
  const Row rows[] = {
      {"desktop-amd-gpu-behind-bridge", 0x1002, 0x731f, "PcieRoot(0x0)/Pci(0x1,0x1)/Pci(0x0,0x0)"},
      {"desktop-amd-gpu-behind-bridge", 0x1002, 0xab38, "PcieRoot(0x0)/Pci(0x1,0x1)/Pci(0x0,0x1)"},
      {"desktop-amd-gpu-behind-bridge", 0x8086, 0x15b8, "PcieRoot(0x0)/Pci(0x3,0x0)"},
      {"laptop-battery-intel-gpu", 0x14e4, 0x43a0, "PcieRoot(0x0)/Pci(0x1c,0x0)/Pci(0x0,0x0)"},
      {"laptop-battery-intel-gpu", 0x8086, 0x0a2e, "PcieRoot(0x0)/Pci(0x2,0x0)"},
      // Two ports share their IDs: both are found as the first one.
      {"server-no-dmi-serial-access", 0x14e4, 0x165f, "PcieRoot(0x0)/Pci(0x3,0x0)"},
      // A device-tree host bridge has no PNP identity, so no UEFI path can name it.
      {"arm-devicetree-board", 0x1106, 0x3483, std::nullopt},
  };
  for (const auto& r : rows) {
    tvx::testing::ScopedSource guard(linuxMachine(r.shape));
    EXPECT_EQ(pathOf(r.vendor, r.device), r.path) << r.shape << " " << std::hex << r.vendor << ":" << r.device;
  }
}

// The path of a record's own entry: two ports that share their IDs get each its own path, and
// every device's path ends at its own bus position.
TEST(EfiLinuxMachines, EachRecordHasThePathOfItsOwnEntry) {
  tvx::testing::ScopedSource guard(linuxMachine("server-no-dmi-serial-access"));
  std::vector<std::string> ports;
  for (const auto& record : pciDevice::readIDs()) {
    const auto path = efiObject::devicePath(*record);
    ASSERT_TRUE(path.has_value()) << record->lspciString();
    const auto bus = record->bus().value_or(std::vector<tvx::Number>{});
    ASSERT_GE(bus.size(), 3u);
    EXPECT_EQ(path->back(),
              tvx::efi::pciNode(static_cast<uint8_t>(bus[2].int64Value()), static_cast<uint8_t>(bus[1].int64Value())))
        << tvx::efi::pathText(*path);
    if (record->fullID() == 0x165f14e4) ports.push_back(tvx::efi::pathText(*path));
  }
  EXPECT_EQ(ports, (std::vector<std::string>{"PcieRoot(0x0)/Pci(0x3,0x0)", "PcieRoot(0x0)/Pci(0x3,0x1)"}));
}

TEST(EfiRealCapture, PathsEndAtTheDevicesOwnBusPosition) {
  TARVEX_SKIP_WITHOUT_CAPTURE();
  tvx::testing::RealCaptureFolder folder;
  auto loaded = tvx::os::snapshot::loadSnapshot(folder.root());
  ASSERT_TRUE(loaded.ok()) << loaded.refusal().describe();
  auto source = *loaded;
  tvx::testing::ScopedSource guard(source);

  const auto records = tvx::efi::testing::registryPciDevices();
  ASSERT_FALSE(records.empty());
  EXPECT_GT(tvx::efi::testing::expectPathsEndAtOwnBusPositions(records), 10);
}

}  // namespace
