// SPDX-License-Identifier: MIT
// The registry's frame and its top, on each fake sysfs tree: the platform expert and boot ROM
// from the firmware's identity, with the keys and value kinds a Mac's registry has, and nothing
// the tree does not report.
#include "os/linux/linux_registry.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <string>
#include <vector>

#include "fixture_variant.h"
#include "kernel_value_reading.h"
#include "os/kernel_values.h"
#include "os/source.h"
#include "registry_fixture.h"
#include "support/row_name.h"
#include "support/scoped_source.h"

namespace tvx::os::testing {
namespace {

namespace fs = std::filesystem;

using linux_source::romDateFromDMI;
using tvx::testing::PrintTo;
using tvx::testing::RowName;

// DMI becomes the platform expert: texts a Mac stores as data end in one zero byte, the serial
// and the (upper-cased) UUID are strings.
TEST_F(LaptopTest, PlatformExpertFromDMI) {
  auto experts = entriesOfClass(*r, "IOPlatformExpertDevice");
  ASSERT_EQ(experts.size(), 1u);
  EntryRef pe = experts[0];
  EXPECT_EQ(r->parent(pe, Plane::Service), r->root());
  EXPECT_EQ(r->entry(pe).name, "MacBookPro11,1");
  EXPECT_EQ(*property(*r, pe, "model"), Value(textData("MacBookPro11,1")));
  EXPECT_EQ(*property(*r, pe, "board-id"), Value(textData("Mac-0000FAKEB0ARD001")));
  EXPECT_EQ(*property(*r, pe, "manufacturer"), Value(textData("Apple Inc.")));
  EXPECT_EQ(*property(*r, pe, "IOPlatformSerialNumber"), Value("C02FAKE0SER1"));
  EXPECT_EQ(*property(*r, pe, "IOPlatformUUID"), Value("0A1B2C3D-4E5F-4061-8273-94A5B6C7D8E9"));
}

TEST_F(LaptopTest, BootROMInTheDeviceTreePlane) {
  auto rom = r->entryAtPath("IODeviceTree:/rom@0");
  ASSERT_TRUE(rom);
  EXPECT_EQ(*property(*r, *rom, "version"), Value(textData("MBP111.88Z.0000.B00.0000000000")));
  EXPECT_EQ(*property(*r, *rom, "release-date"), Value(textData("10/31/13")));
  EXPECT_FALSE(r->inPlane(*rom, Plane::Service));
}

// DMI's serial and UUID files are root-only: read by an ordinary user they are left out, and the
// rest of the platform expert is still there. The build runs in a child process that has dropped
// root, since root reads every file whatever its mode.
TEST_F(ServerTest, UnreadableSerialAndUUIDAreLeftOut) {
  fs::path copy = fs::temp_directory_path() / ("tarvex-server-" + std::to_string(::getpid()));
  fs::remove_all(copy);
  fs::copy(linuxFixture("server-no-dmi-serial-access"), copy,
           fs::copy_options::recursive | fs::copy_options::copy_symlinks);
  fs::permissions(copy / "sys/devices/virtual/dmi/id/product_serial", fs::perms::none);
  fs::permissions(copy / "sys/devices/virtual/dmi/id/product_uuid", fs::perms::none);

  EXPECT_EXIT(
      {
        if (::geteuid() == 0 && (::setgid(65534) != 0 || ::setuid(65534) != 0)) std::_Exit(3);
        auto registry = buildLinuxRegistry(copy);
        auto experts = entriesOfClass(*registry, "IOPlatformExpertDevice");
        if (experts.size() != 1) std::_Exit(4);
        const Dictionary& p = registry->entry(experts[0]).properties();
        bool hidden = !lookup(&p, "IOPlatformSerialNumber") && !lookup(&p, "IOPlatformUUID");
        bool rest = lookup(&p, "model") && lookup(&p, "board-id") && lookup(&p, "manufacturer");
        std::_Exit(hidden && rest ? 0 : 5);
      },
      ::testing::ExitedWithCode(0), "");
  fs::remove_all(copy);
}

// Without DMI the device tree names the platform; it has no UUID, maker or BIOS.
TEST_F(ARMBoardTest, PlatformExpertFromTheDeviceTree) {
  auto experts = entriesOfClass(*r, "IOPlatformExpertDevice");
  ASSERT_EQ(experts.size(), 1u);
  EntryRef pe = experts[0];
  EXPECT_EQ(*property(*r, pe, "model"), Value(textData("Example Board Model B Rev 1.2")));
  EXPECT_EQ(*property(*r, pe, "IOPlatformSerialNumber"), Value("10000000fake0001"));
  EXPECT_EQ(*property(*r, pe, "board-id"), Value(textData("example,board-b")));
  EXPECT_EQ(property(*r, pe, "IOPlatformUUID"), nullptr);
  EXPECT_EQ(property(*r, pe, "manufacturer"), nullptr);
  EXPECT_FALSE(r->entryAtPath("IODeviceTree:/rom@0"));
}

// A machine whose firmware says nothing: no platform expert, the PCI tree hangs under the root.
TEST(EmptyMachineTest, NothingReportedNothingMade) {
  fs::path empty = fs::temp_directory_path() / ("tarvex-empty-" + std::to_string(::getpid()));
  fs::create_directories(empty);
  auto r = buildLinuxRegistry(empty);
  EXPECT_EQ(r->order(Plane::Service).size(), 1u);  // the root alone
  EXPECT_FALSE(r->entryAtPath("IODeviceTree:/rom@0"));
  fs::remove_all(empty);
}

// DMI's BIOS date becomes the ROM's month/day/two-digit year; what the two-digit form read as
// 20yy would misstate is left out.
struct DateRow {
  const char* name;
  std::string dmi;
  std::optional<std::string> rom;
};
class ROMDateTest : public ::testing::TestWithParam<DateRow> {};
TEST_P(ROMDateTest, Converts) { EXPECT_EQ(romDateFromDMI(GetParam().dmi), GetParam().rom); }
INSTANTIATE_TEST_SUITE_P(Rows, ROMDateTest,
                         ::testing::Values(DateRow{"four_digit_year", "10/31/2013", "10/31/13"},
                                           DateRow{"year_2000", "01/01/2000", "01/01/00"},
                                           DateRow{"last_representable_year", "12/31/2099", "12/31/99"},
                                           DateRow{"last_century", "12/31/1999", std::nullopt},
                                           DateRow{"dmi_two_digit_year", "10/31/13", std::nullopt},
                                           DateRow{"month_13", "13/01/2013", std::nullopt},
                                           DateRow{"day_0", "10/00/2013", std::nullopt},
                                           DateRow{"iso_form", "2013-10-31", std::nullopt},
                                           DateRow{"letters", "1O/31/2013", std::nullopt}),
                         RowName());

// The firmware's identity is read where a capture keeps it when the usual link is missing: DMI
// in sys/devices/virtual/dmi/id without sys/class/dmi/id, the device tree in
// sys/firmware/devicetree/base without proc/device-tree. The registry (platform expert and boot
// ROM) and hw.model are those the link gives.
struct IdentityFallbackRow {
  const char* name;
  const char* shape;
  const char* removedLink;
};

const IdentityFallbackRow kIdentityFallbackRows[] = {
    {"LaptopDMIWithoutClassLink", kLaptopShape, "sys/class/dmi/id"},
    {"ServerDMIWithoutClassLink", kServerShape, "sys/class/dmi/id"},
    {"BoardDeviceTreeWithoutProcLink", kARMBoardShape, "proc/device-tree"},
};

class FirmwareIdentityFallback : public ::testing::TestWithParam<IdentityFallbackRow> {};

TEST_P(FirmwareIdentityFallback, ReadsTheFolderItself) {
  const auto full = buildLinuxRegistry(linuxFixture(GetParam().shape));
  FixtureVariant variant(GetParam().shape, {GetParam().removedLink});
  const auto registry = buildLinuxRegistry(variant.machine());
  ASSERT_EQ(entriesOfClass(*registry, "IOPlatformExpertDevice").size(), 1u);
  EXPECT_EQ(planeLines(*registry), planeLines(*full));
  EXPECT_EQ(planeLines(*registry, Plane::DeviceTree), planeLines(*full, Plane::DeviceTree));

  Expected model;
  {
    tvx::testing::ScopedSource guard(makeLiveSource(linuxFixture(GetParam().shape)));
    model = readValue("hw.model", std::string());
  }
  ASSERT_TRUE(std::holds_alternative<std::string>(model));
  tvx::testing::ScopedSource guard(makeLiveSource(variant.machine()));
  EXPECT_EQ(readValue("hw.model", std::string()), model);
}

INSTANTIATE_TEST_SUITE_P(Fixtures, FirmwareIdentityFallback, ::testing::ValuesIn(kIdentityFallbackRows), RowName());

}  // namespace
}  // namespace tvx::os::testing
