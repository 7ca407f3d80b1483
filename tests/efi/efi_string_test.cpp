// SPDX-License-Identifier: MIT
// efiObject: building device-properties strings from devices found in a registry (the path walk
// up to the root bridge, the property entries, and the handles the walk takes), the widths of
// property values, and the faults reading a string back reports.
#include <gtest/gtest.h>
#include <tarvex/efi.h>
#include <tarvex/pci.h>

#include <optional>
#include <string>
#include <vector>

#include "efi_worked_example.h"
#include "os/fault_injection.h"
#include "os/registry.h"
#include "os/registry_tree.h"
#include "support/scoped_source.h"

namespace tvx {
namespace {

using os::le32Data;
using os::textData;

Dictionary pciProperties(uint32_t vendor, uint32_t device, const char* pcidebug) {
  return {{"vendor-id", le32Data(vendor)}, {"device-id", le32Data(device)}, {"pcidebug", std::string(pcidebug)}};
}

// Root
// +-o PCI0  name <"PNP0A03">, _UID "0"
// | +-o GFX0   8086:0166 at 0:2:0
// | +-o P0P2   bridge 8086:0151 at 0:1:0
// | | +-o IOPP  (neither "pcidebug" nor "name")
// | |   +-o GFX1  10de:0fd5 at 1:0:0(1:1)
// | +-o SHRT   5555:6666 with "pcidebug" "0:3"
// | +-o TWIN   8086:0166 again, at 0:5:0
// | +-o WIDE   3333:4444 at 0:258:0    (a device number beyond a byte: cut, it would be 0:2:0)
// | +-o NEGF   3333:5555 at 0:2:-1     (a negative function)
// +-o PCI1  name <"PNP0A08">, _UID <"2">
// | +-o XHC1   8086:9c31 at 0:20:0
// +-o PCI2  name <"PNP0A08">, no _UID
// | +-o SATA   8086:a102 at 0:31:2
// +-o PCI3  name <"ACPI0004">        (no PNP identifier)
// | +-o ODD1   1234:5678 at 0:1:0
// +-o PCI4  name <"PNP0">            (PNP number 0)
// | +-o ODD2   1111:2222 at 0:1:0
// +-o PCI5  name <"PNP0A08">, compatible <"PNP0A03">   (a Mac's root: the firmware writes PciRoot)
// | +-o MACP   106b:0001 at 0:10:0
// | +-o OLDP   106b:0004, no "pcidebug": "reg" names 0:13:2 (Mac OS X 10.5 and 10.6)
// +-o PCI6  name <"PNP0A08">, compatible <"ACPI0004","PNP0A03">
// | +-o SECN   106b:0002 at 0:11:0
// +-o PCI7  name <"PNP0A08">, compatible <"ACPI0004">  (no PNP identifier there: the name's)
// | +-o NAMD   106b:0003 at 0:12:0
// +-o LOST   7777:8888 at 0:1:0      (no named entry above it)
struct Machine {
  std::shared_ptr<os::Source> source = std::make_shared<os::Source>();

  Machine() {
    os::RegistryBuilder b;
    auto pci0 = b.add(b.root(), "AppleACPIPCI", "PCI0", {{"name", textData("PNP0A03")}, {"_UID", "0"}});
    b.add(pci0, "IOPCIDevice", "GFX0", pciProperties(0x8086, 0x0166, "0:2:0"));
    auto bridge = b.add(pci0, "IOPCIDevice", "P0P2", pciProperties(0x8086, 0x0151, "0:1:0"));
    auto passThrough = b.add(bridge, "IOPCI2PCIBridge", "IOPP");
    b.add(passThrough, "IOPCIDevice", "GFX1", pciProperties(0x10de, 0x0fd5, "1:0:0(1:1)"));
    b.add(pci0, "IOPCIDevice", "SHRT", pciProperties(0x5555, 0x6666, "0:3"));
    b.add(pci0, "IOPCIDevice", "TWIN", pciProperties(0x8086, 0x0166, "0:5:0"));
    b.add(pci0, "IOPCIDevice", "WIDE", pciProperties(0x3333, 0x4444, "0:258:0"));
    b.add(pci0, "IOPCIDevice", "NEGF", pciProperties(0x3333, 0x5555, "0:2:-1"));
    auto pci1 = b.add(b.root(), "AppleACPIPCI", "PCI1", {{"name", textData("PNP0A08")}, {"_UID", textData("2")}});
    b.add(pci1, "IOPCIDevice", "XHC1", pciProperties(0x8086, 0x9c31, "0:20:0"));
    auto pci2 = b.add(b.root(), "AppleACPIPCI", "PCI2", {{"name", textData("PNP0A08")}});
    b.add(pci2, "IOPCIDevice", "SATA", pciProperties(0x8086, 0xa102, "0:31:2"));
    auto pci3 = b.add(b.root(), "AppleACPIPCI", "PCI3", {{"name", textData("ACPI0004")}});
    b.add(pci3, "IOPCIDevice", "ODD1", pciProperties(0x1234, 0x5678, "0:1:0"));
    auto pci4 = b.add(b.root(), "AppleACPIPCI", "PCI4", {{"name", textData("PNP0")}});
    b.add(pci4, "IOPCIDevice", "ODD2", pciProperties(0x1111, 0x2222, "0:1:0"));
    auto pci5 =
        b.add(b.root(), "AppleACPIPCI", "PCI5", {{"name", textData("PNP0A08")}, {"compatible", textData("PNP0A03")}});
    b.add(pci5, "IOPCIDevice", "MACP", pciProperties(0x106b, 0x0001, "0:10:0"));
    b.add(pci5, "IOPCIDevice", "OLDP",
          {{"vendor-id", le32Data(0x106b)}, {"device-id", le32Data(0x0004)}, {"reg", le32Data(13 << 11 | 2 << 8)}});
    const Data both = textData(std::string("ACPI0004\0PNP0A03", 16));
    auto pci6 = b.add(b.root(), "AppleACPIPCI", "PCI6", {{"name", textData("PNP0A08")}, {"compatible", both}});
    b.add(pci6, "IOPCIDevice", "SECN", pciProperties(0x106b, 0x0002, "0:11:0"));
    auto pci7 =
        b.add(b.root(), "AppleACPIPCI", "PCI7", {{"name", textData("PNP0A08")}, {"compatible", textData("ACPI0004")}});
    b.add(pci7, "IOPCIDevice", "NAMD", pciProperties(0x106b, 0x0003, "0:12:0"));
    b.add(b.root(), "IOPCIDevice", "LOST", pciProperties(0x7777, 0x8888, "0:1:0"));
    source->setRegistry(std::move(b).build());
  }
};

std::shared_ptr<pciDevice> deviceWithIDs(uint32_t vendor, uint32_t device) {
  auto record = pciDevice::make();
  record->setVendor(Number::uint32(vendor));
  record->setDevice(Number::uint32(device));
  return record;
}

std::shared_ptr<efiObject> object(uint32_t vendor, uint32_t device, Dictionary properties = {}) {
  return efiObject::create(deviceWithIDs(vendor, device), std::move(properties));
}

class EfiStringTest : public ::testing::Test {
 protected:
  Machine machine;
  testing::ScopedSource guard{machine.source};
  os::faults::ScopedFaults faultGuard;
  os::HandleAccounts before = os::handleAccounts();

  void TearDown() override {
    const os::HandleAccounts after = os::handleAccounts();
    EXPECT_EQ(after.outstanding, before.outstanding) << "the walk leaked a registry handle";
    EXPECT_EQ(after.deadReleases, before.deadReleases) << "the walk released a handle twice";
  }

  // The paths of a built string, read back.
  static std::vector<std::string> pathsOf(const std::optional<std::string>& hex) {
    std::vector<std::string> paths;
    if (!hex) return paths;
    const auto decoded = efiObject::decodeString(*hex);
    EXPECT_TRUE(decoded.ok()) << decoded.error->message();
    for (const auto& d : decoded.devices) paths.push_back(efi::pathText(d.path));
    return paths;
  }
};

TEST_F(EfiStringTest, BuildsTheWorkedExample) {
  const auto hex = efiObject::stringWithArray({object(0x8086, 0x0166, {{"abc", Number::uint8(1)}})});
  EXPECT_EQ(hex, std::optional<std::string>(efi::testing::kWorkedExampleHex));
}

TEST_F(EfiStringTest, AnEmptyArrayIsTheHeaderAlone) {
  EXPECT_EQ(efiObject::stringWithArray({}), std::optional<std::string>("0c000000"
                                                                       "01000000"
                                                                       "00000000"));
}

// The path runs from the root bridge's ACPI node down through one PCI node per level with
// "pcidebug"; entries with neither "pcidebug" nor "name" are passed through. The root bridge's
// PNP identifier is its "compatible" one where it has one (the ACPI _CID), else its "name".
TEST_F(EfiStringTest, WalksUpToTheRootBridge) {
  struct Row {
    const char* name;
    uint32_t vendor, device;
    const char* path;
  };
  const Row rows[] = {
      {"device right below the root bridge", 0x8086, 0x0166, "PciRoot(0x0)/Pci(0x2,0x0)"},
      {"device behind a bridge and a pass-through entry", 0x10de, 0x0fd5, "PciRoot(0x0)/Pci(0x1,0x0)/Pci(0x0,0x0)"},
      {"UID from data", 0x8086, 0x9c31, "PcieRoot(0x2)/Pci(0x14,0x0)"},
      {"missing _UID gives UID 0", 0x8086, 0xa102, "PcieRoot(0x0)/Pci(0x1f,0x2)"},
      // The identifier is the one "compatible" names where it names a PNP one, as the firmware writes it.
      {"compatible over name", 0x106b, 0x0001, "PciRoot(0x0)/Pci(0xa,0x0)"},
      {"the first PNP identifier compatible names", 0x106b, 0x0002, "PciRoot(0x0)/Pci(0xb,0x0)"},
      {"name where compatible names no PNP identifier", 0x106b, 0x0003, "PcieRoot(0x0)/Pci(0xc,0x0)"},
      {"the configuration address of reg without pcidebug", 0x106b, 0x0004, "PciRoot(0x0)/Pci(0xd,0x2)"},
  };
  for (const auto& r : rows)
    EXPECT_EQ(pathsOf(efiObject::stringWithArray({object(r.vendor, r.device)})), std::vector<std::string>{r.path})
        << r.name;
}

TEST_F(EfiStringTest, ThePCIExpressRootBridgeHasItsOwnHID) {
  const auto decoded = efiObject::decodeString(*efiObject::stringWithArray({object(0x8086, 0x9c31)}));
  ASSERT_TRUE(decoded.ok());
  EXPECT_EQ(decoded.devices[0].path[0], efi::acpiNode(0x0A08, 2));
}

// A path that cannot be built makes the whole string absent, whichever object it belongs to.
TEST_F(EfiStringTest, AbsentWhenAPathCannotBeBuilt) {
  struct Row {
    const char* name;
    uint32_t vendor, device;
  };
  const Row rows[] = {
      {"no entry holds the IDs", 0xdead, 0xbeef},
      {"root bridge without a PNP identifier", 0x1234, 0x5678},
      {"PNP number 0", 0x1111, 0x2222},
      {"no named entry up to the top", 0x7777, 0x8888},
      {"a pcidebug with fewer than three numbers", 0x5555, 0x6666},
      {"a device number beyond a byte", 0x3333, 0x4444},
      {"a negative function number", 0x3333, 0x5555},
  };
  for (const auto& r : rows) {
    EXPECT_EQ(efiObject::stringWithArray({object(r.vendor, r.device)}), std::nullopt) << r.name;
    EXPECT_EQ(efiObject::stringWithArray({object(0x8086, 0x0166), object(r.vendor, r.device)}), std::nullopt)
        << r.name << ", after a good object";
  }
  EXPECT_EQ(efiObject::stringWithArray({nullptr}), std::nullopt) << "no object";
  EXPECT_EQ(efiObject::stringWithArray({efiObject::create(nullptr, {})}), std::nullopt) << "no device";
}

TEST_F(EfiStringTest, AFailingParentLookupEndsTheWalkWithoutLeaks) {
  for (int skip = 0; skip < 3; ++skip) {
    os::faults::inject(os::faults::Call::IORegistryEntryGetParentEntry, os::kIOReturnNoDevice, skip, 1);
    EXPECT_EQ(efiObject::stringWithArray({object(0x10de, 0x0fd5)}), std::nullopt) << "failing lookup " << skip;
    os::faults::clearAll();
  }
}

TEST_F(EfiStringTest, DevicesSharingIDsFindTheFirstEntry) {
  const auto hex = efiObject::stringWithArray({object(0x8086, 0x0166), object(0x8086, 0x0166)});
  EXPECT_EQ(pathsOf(hex), (std::vector<std::string>{"PciRoot(0x0)/Pci(0x2,0x0)", "PciRoot(0x0)/Pci(0x2,0x0)"}));
}

// Properties follow the path in the dictionary's order, each value cut to its number's width.
TEST_F(EfiStringTest, WritesPropertiesByTheirWidths) {
  const Dictionary properties = {
      {"a8", Number::sint8(-2)},       {"b16", Number::uint16(0x1234)},
      {"c32", Number::sint32(-1)},     {"d64", Number::uint64(0x0102030405060708)},
      {"e32f", Number::float32(1.5f)}, {"f64f", Number::float64(-2.75)},
      {"g", Value("no number")},
  };
  const auto hex = efiObject::stringWithArray({object(0x8086, 0x0166, properties)});
  ASSERT_TRUE(hex);
  const auto decoded = efiObject::decodeString(*hex);
  ASSERT_TRUE(decoded.ok()) << decoded.error->message();
  const std::vector<efi::Property> expected = {
      {"a8", {0xFE}},
      {"b16", {0x34, 0x12}},
      {"c32", {0xFF, 0xFF, 0xFF, 0xFF}},
      {"d64", {0x08, 0x07, 0x06, 0x05, 0x04, 0x03, 0x02, 0x01}},
      {"e32f", {0x01, 0x00, 0x00, 0x00}},
      {"f64f", {0xFE, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF}},
      {"g", {}},
  };
  EXPECT_EQ(decoded.devices[0].properties, expected);
}

TEST_F(EfiStringTest, AnObjectWithoutPropertiesEndsWithTheEndNode) {
  const auto hex = efiObject::stringWithArray({object(0x8086, 0x0166)});
  ASSERT_TRUE(hex);
  // Block: length 30, no properties, ACPI node, PCI node, end node.
  EXPECT_EQ(hex->substr(24),
            "1e000000"
            "00000000"
            "02010c00"
            "d041030a"
            "00000000"
            "01010600"
            "0002"
            "7fff0400");
}

// A device asked for by its bus address is the first PCI entry whose "pcidebug" names it, read
// with the IDs it holds, so that its path follows them; an address no entry holds gives none.
TEST_F(EfiStringTest, FindsTheDeviceAtABusAddress) {
  struct Row {
    const char* name;
    uint8_t bus, device, function;
    std::optional<int64_t> fullID;  // (device << 16) | vendor of the entry found
    const char* path;
  };
  const Row rows[] = {
      {"right below the root bridge", 0, 2, 0, 0x01668086, "PciRoot(0x0)/Pci(0x2,0x0)"},
      {"behind a bridge", 1, 0, 0, 0x0fd510de, "PciRoot(0x0)/Pci(0x1,0x0)/Pci(0x0,0x0)"},
      {"a function other than 0", 0, 31, 2, 0xa1028086, "PcieRoot(0x0)/Pci(0x1f,0x2)"},
      {"several entries there: the first in registry order", 0, 1, 0, 0x01518086, "PciRoot(0x0)/Pci(0x1,0x0)"},
      {"no entry there", 0, 9, 0, std::nullopt, nullptr},
      {"a pcidebug without a function names no address", 0, 3, 0, std::nullopt, nullptr},
  };
  for (const auto& r : rows) {
    const auto device = efiObject::pciDeviceAt(r.bus, r.device, r.function);
    ASSERT_EQ(device != nullptr, r.fullID.has_value()) << r.name;
    if (!device) continue;
    EXPECT_EQ(device->fullID(), *r.fullID) << r.name;
    EXPECT_EQ(pathsOf(efiObject::stringWithArray({efiObject::create(device, {})})), std::vector<std::string>{r.path})
        << r.name;
  }
}

TEST_F(EfiStringTest, NoDeviceAtAnAddressWhenTheRegistryCannotListThem) {
  os::faults::inject(os::faults::Call::IOServiceGetMatchingServices, os::kIOReturnNoMemory);
  EXPECT_EQ(efiObject::pciDeviceAt(0, 2, 0), nullptr);
}

// A property value's width comes from the kind its number was made with, never from its size.
TEST(EfiObject, NumberSizeFollowsTheNumberKind) {
  struct Row {
    const char* name;
    tvx::Value value;
    int32_t width;
  };
  const std::vector<Row> rows = {
      {"signed 8-bit", Number::sint8(-1), 1},
      {"unsigned 8-bit", Number::uint8(1), 1},
      {"signed 16-bit", Number::sint16(1), 2},
      {"unsigned 16-bit", Number::uint16(0x1234), 2},
      {"signed 32-bit", Number::sint32(1), 4},
      {"unsigned 32-bit", Number::uint32(1), 4},
      {"32-bit floating", Number::float32(1.5f), 4},
      {"signed 64-bit", Number::sint64(1), 8},
      {"unsigned 64-bit", Number::uint64(1), 8},
      {"64-bit floating", Number::float64(0.5), 8},
      {"a small value of a wide kind", Number::uint64(0), 8},
      {"a text is no number", tvx::Value("1"), 0},
      {"data is no number", tvx::Value(tvx::Data({1})), 0},
  };
  for (const auto& r : rows) EXPECT_EQ(efiObject::NumberSize(r.value), r.width) << r.name;
}

TEST(EfiObject, DecodeStringReportsTextAndLayoutFaults) {
  const auto badDigit = efiObject::decodeString("0c0000000100000000000x00");
  ASSERT_FALSE(badDigit.ok());
  EXPECT_EQ(badDigit.error->message(), "character 21: 'x' is no hexadecimal digit");
  const auto badLength = efiObject::decodeString("0d0000000100000000000000");
  ASSERT_FALSE(badLength.ok());
  EXPECT_EQ(badLength.error->message(), "byte 0: total length 13 differs from the 12 bytes given");
  const auto empty = efiObject::decodeString(
      "0c000000"
      "01000000"
      "00000000");
  ASSERT_TRUE(empty.ok());
  EXPECT_TRUE(empty.devices.empty());
}

}  // namespace
}  // namespace tvx
