// SPDX-License-Identifier: MIT
// The device path built from a real Mac's registry against the one its own firmware wrote: the
// Mac Pro (2010) of ../shared/real-macs keeps beside its dumps the firmware's device-properties
// string, whose graphics block names its adapter by "ATY,VendorID" and "ATY,DeviceID". The path
// Tarvex builds for that adapter from the registry holds the same bytes. Skipped where the shared
// folder is absent.
#include <gtest/gtest.h>
#include <tarvex/efi.h>
#include <tarvex/pci.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <optional>
#include <string>

#include "os/snapshot/snapshot_source.h"
#include "support/real_capture.h"
#include "support/scoped_source.h"
#include "support/temp_tree.h"

namespace {

namespace fs = std::filesystem;

std::optional<uint32_t> littleEndian(const tvx::efi::Device& device, const std::string& name) {
  for (const auto& property : device.properties) {
    if (property.name != name || property.value.empty() || property.value.size() > 4) continue;
    uint32_t value = 0;
    for (size_t i = property.value.size(); i-- > 0;) value = value << 8 | property.value[i];
    return value;
  }
  return std::nullopt;
}

TEST(FirmwarePathRealMac, TheGraphicsPathBuiltFromTheRegistryIsTheFirmwares) {
  TARVEX_SKIP_WITHOUT_REAL_MACS();
  const fs::path folder = tvx::testing::kRealMacsDir / "MacPro5,1";
  if (!fs::exists(folder / "device-properties.hex") || !fs::exists(folder / "ioreg.txt"))
    GTEST_SKIP() << "no firmware string and IOService dump in " << folder;
  std::ifstream in(folder / "device-properties.hex", std::ios::binary);
  const std::string hex((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  const auto firmware = efiObject::decodeString(hex);
  ASSERT_TRUE(firmware.ok()) << firmware.error->message();

  tvx::testing::TempTree dumps;
  dumps.copy(folder / "ioreg.txt", "ioreg.txt");
  auto source = tvx::os::snapshot::loadSnapshot(dumps.root());
  ASSERT_TRUE(source.ok()) << source.refusal().describe();
  tvx::testing::ScopedSource guard(*source);

  size_t adapters = 0;
  for (const auto& block : firmware.devices) {
    const auto vendor = littleEndian(block, "ATY,VendorID"), device = littleEndian(block, "ATY,DeviceID");
    if (!vendor || !device) continue;
    ++adapters;
    auto record = pciDevice::make();
    record->setVendor(tvx::Number::uint32(*vendor));
    record->setDevice(tvx::Number::uint32(*device));
    const auto path = efiObject::devicePath(*record);
    ASSERT_TRUE(path) << "no path for " << std::hex << *vendor << ":" << *device;
    EXPECT_EQ(tvx::efi::pathBytes(*path), tvx::efi::pathBytes(block.path))
        << tvx::efi::pathText(*path) << " against the firmware's " << tvx::efi::pathText(block.path);
    EXPECT_EQ(efiObject::stringWithArray({efiObject::create(record, {})}),
              tvx::efi::stringWithDevices({tvx::efi::Device{block.path, {}}}));
  }
  EXPECT_EQ(adapters, 1u) << "the firmware string no longer names one graphics adapter";
}

}  // namespace
