// SPDX-License-Identifier: MIT
// Listing every PCI device with its names: the registry's IOPCIDevice entries, named from the
// pci.ids database among the host application's resources.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <tarvex/pci.h>

#include <fstream>
#include <functional>

#include "os/fault_injection.h"
#include "pci/pci_ids.h"
#include "pci_registry_fixture.h"
#include "support/row_name.h"
#include "support/temp_tree.h"

namespace {

using tvx::os::le32Data;
using tvx::os::textData;
using tvx::testing::PciEntry;

const std::filesystem::path kDatabaseDir = std::filesystem::path(TARVEX_FIXTURES_DIR) / "pci-ids/small-database";

tvx::Dictionary pci(uint32_t vendor, uint32_t device, uint32_t classCode, const char* pcidebug) {
  return {{"vendor-id", le32Data(vendor)},
          {"device-id", le32Data(device)},
          {"class-code", le32Data(classCode)},
          {"pcidebug", pcidebug},
          {"IOName", "pci" + std::string(pcidebug)}};
}

class ReadIDs : public tvx::testing::PciRegistryTest {
 protected:
  void SetUp() override {
    auto gpu = pci(0x8086, 0x0166, 0x030000, "0:2:0");
    auto claimed = pci(0x10de, 0x1234, 0x030000, "1:0:0");
    claimed.insert_or_assign("name", textData("pci10de,fd5"));  // its name claims the GT 650M
    auto usb = pci(0x8086, 0x1e31, 0x0c0330, "0:20:0");
    usb.insert_or_assign("subsystem-vendor-id", le32Data(0x1043));
    usb.insert_or_assign("subsystem-id", le32Data(0x1507));
    install({
        {"IGPU", "IOPCIDevice", gpu},
        {"GFX0", "IOPCIDevice", claimed},
        {"XHC1", "IOPCIDevice", usb},
        {"NOVENDOR", "IOPCIDevice", pci(0x1b4b, 0x9172, 0x010601, "3:0:0")},
        {"NOTPCI", "IOPCIDeviceVariant", pci(0x14e4, 0x16b4, 0x020000, "4:0:0")},
        {"EMPTY", "IOPCIDevice", {}},
    });
  }
  void useDatabase(std::vector<std::filesystem::path> dirs) { source().resourceDirs = std::move(dirs); }

  static std::vector<std::string> lines(const std::vector<std::shared_ptr<pciDevice>>& devices) {
    std::vector<std::string> out;
    for (const auto& d : devices) out.push_back(d->lspciString());
    return out;
  }
};

using Lines = std::vector<std::string>;

// Names follow the claimed identifiers; a vendor the file lacks leaves the names absent but the
// device listed; entries that are no PCI device, and entries without identifiers, are left out.
TEST_F(ReadIDs, ListsEveryPciDeviceWithItsNames) {
  useDatabase({kDatabaseDir});
  EXPECT_EQ(lines(pciDevice::readIDs()),
            (Lines{"00:02.0 VGA compatible controller [0300]: Intel Corporation 3rd Gen Core processor Graphics "
                   "Controller [8086:0166]",
                   "01:00.0 VGA compatible controller [0300]: NVIDIA Corporation GK107M [GeForce GT 650M Mac "
                   "Edition] [10de:0fd5]",
                   "00:14.0 USB controller [0c03]: Intel Corporation 7 Series/C210 Series Chipset Family USB xHCI "
                   "Host Controller [8086:1e31] (subsys 1043:1507)",
                   "03:00.0 (null) [0106]: (null) (null) [1b4b:9172]"}));
  auto devices = pciDevice::readIDs();
  ASSERT_EQ(devices.size(), 4u);
  EXPECT_EQ(devices[0]->classString(), "Display controller");
  EXPECT_EQ(devices[2]->fullClassString(), "Serial bus controller, USB controller");
}

// The first folder with a pci.ids wins; with none the devices are still listed, without names.
TEST_F(ReadIDs, DatabaseComesFromTheResourceFolders) {
  useDatabase({kDatabaseDir / "missing", kDatabaseDir});
  EXPECT_EQ(pciDevice::readIDs().front()->vendorString(), "Intel Corporation");
  useDatabase({kDatabaseDir / "missing"});
  auto devices = pciDevice::readIDs();
  ASSERT_EQ(devices.size(), 4u);
  for (const auto& d : devices) EXPECT_FALSE(d->vendorString() || d->deviceString() || d->subClassString());
}

// readIDs keeps only the names its devices need; the records come out as naming them from the
// full tables gives them.
TEST_F(ReadIDs, AgreesWithNamingFromFullTables) {
  useDatabase({kDatabaseDir});
  std::ifstream in(kDatabaseDir / "pci.ids", std::ios::binary);
  const auto full = tvx::pci::parsePciIds(in);
  Lines expected;
  for (const char* name : {"IGPU", "GFX0", "XHC1", "NOVENDOR"})
    expected.push_back(pciDevice::create(entry(name), full.classes, full.vendors)->lspciString());
  EXPECT_EQ(lines(pciDevice::readIDs()), expected);
}

// Tables a host supplies are used as given, keys compared by value.
TEST_F(ReadIDs, NamesFromTablesAHostSupplies) {
  pciClassTable classes;
  pciVendorTable vendors;
  auto nvidia = pciVendor::create("NVIDIA Corporation");
  (*nvidia->devices())[tvx::Number::uint16(0x0fd5)] = "GK107M";
  vendors.emplace(tvx::Number::sint32(0x10de), nvidia);
  auto record = pciDevice::create(entry("GFX0"), classes, vendors);
  EXPECT_EQ(record->vendorString(), "NVIDIA Corporation");
  EXPECT_EQ(record->deviceString(), "GK107M");
  EXPECT_EQ(record->classString(), std::nullopt);
  EXPECT_EQ(record->subClassString(), std::nullopt);
}

// A registry that cannot list its PCI services gives an empty list and leaks nothing.
TEST_F(ReadIDs, FailingRegistryGivesEmptyList) {
  useDatabase({kDatabaseDir});
  tvx::os::faults::ScopedFaults faults;
  tvx::os::faults::inject(tvx::os::faults::Call::IOServiceGetMatchingServices, tvx::os::kIOReturnNoResources);
  EXPECT_TRUE(pciDevice::readIDs().empty());
}

// A database named by a caller (lspci -i) is read as every file a user names: a FIFO would block
// the reader for ever, /dev/zero never ends, a huge sparse file would be read whole. Each is
// refused without a wait, the devices listed without names and the reason given.
struct HostileDatabaseRow {
  const char* name;
  std::function<std::filesystem::path(const std::filesystem::path& folder)> make;  // the path to name
  const char* reason;
};
using tvx::testing::PrintTo;

const HostileDatabaseRow kHostileDatabases[] = {
    {"devZero", [](const auto&) { return std::filesystem::path("/dev/zero"); }, "is not a regular file"},
    {"fifo",
     [](const auto& folder) {
       const auto fifo = folder / "pci.ids";
       EXPECT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
       return fifo;
     },
     "is not a regular file"},
    {"folder", [](const auto& folder) { return folder; }, "is a folder"},
    {"hugeSparseFile",
     [](const auto& folder) {
       const auto huge = folder / "pci.ids";
       std::ofstream{huge};
       std::filesystem::resize_file(huge, (std::uintmax_t{64} << 20) + 1);
       return huge;
     },
     "larger than 64 MB, refused"},
    {"missing", [](const auto& folder) { return folder / "pci.ids"; }, "No such file or directory"},
    // lspci stops at a line it cannot place; half a database would name devices wrongly.
    {"malformed",
     [](const auto& folder) {
       const auto bad = folder / "pci.ids";
       std::ofstream(bad) << "# header\n8086  Intel Corporation\n\t\t1043 1507  before any device\n";
       return bad;
     },
     "line 3: subsystem line before the first device line of its vendor"},
};

class HostileDatabase : public ReadIDs, public ::testing::WithParamInterface<HostileDatabaseRow> {};

TEST_P(HostileDatabase, IsRefusedWithoutBlocking) {
  const tvx::testing::TempTree folder;
  const auto path = GetParam().make(folder.root());
  std::string why;
  const auto devices = pciDevice::readIDs(path, &why);
  EXPECT_EQ(why, path.string() + ": " + GetParam().reason);
  ASSERT_EQ(devices.size(), 4u);
  for (const auto& d : devices) EXPECT_FALSE(d->vendorString() || d->deviceString() || d->subClassString());
}

INSTANTIATE_TEST_SUITE_P(Rows, HostileDatabase, ::testing::ValuesIn(kHostileDatabases), tvx::testing::RowName());

// A database that reads leaves the reason empty.
TEST_F(ReadIDs, ReadableDatabaseGivesNoReason) {
  std::string why;
  EXPECT_EQ(pciDevice::readIDs(kDatabaseDir / "pci.ids", &why).front()->vendorString(), "Intel Corporation");
  EXPECT_EQ(why, "");
}

}  // namespace
