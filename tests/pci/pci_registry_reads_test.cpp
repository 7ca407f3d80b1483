// SPDX-License-Identifier: MIT
// The class-level registry reads of pciDevice: number and text properties, the PCI test, the
// identifiers a name claims, and the matching dictionary of a record.
#include <gtest/gtest.h>
#include <tarvex/pci.h>

#include "pci_registry_fixture.h"

namespace {

using tvx::Data;
using tvx::Number;
using tvx::Value;
using tvx::os::le32Data;
using tvx::os::textData;
using tvx::testing::PciEntry;

class PciRegistryReads : public tvx::testing::PciRegistryTest {
 protected:
  void SetUp() override {
    install({
        {"GFX0",
         "IOPCIDevice",
         {{"vendor-id", le32Data(0x8086)},
          {"device-id", le32Data(0x0a2e)},
          {"short", Data({0x34, 0x12})},
          {"long", Data({1, 2, 3, 4, 5, 6, 7, 0x88, 0xFF})},
          {"empty", Data()},
          {"number", Number::uint16(0x10de)},
          {"text", "PNP0A03"},
          {"flag", true},
          {"list", tvx::Array{Value(Number::sint32(1))}},
          {"pnp", textData("PNP0A03")},
          {"latin1", Data({'c', 'a', 'f', 0xE9})},
          {"overlong", Data({0xC0, 0xAF})}}},
        {"SUB0", "IOPCIDeviceVariant", {}},
        {"USB0", "IOUSBHostDevice", {}},
    });
  }
};

// Numbers come back as they are stored; data is a little-endian integer of at most 8 bytes;
// everything else, and a missing property, is 0.
TEST_F(PciRegistryReads, GrabNumberReadsNumbersAndLittleEndianData) {
  struct Row {
    const char* name;
    const char* key;
    int64_t expected;
  };
  const Row rows[] = {
      {"4-byte data", "vendor-id", 0x8086},
      {"2-byte data zero-extended", "short", 0x1234},
      {"only the first 8 bytes of longer data", "long", static_cast<int64_t>(0x8807060504030201)},
      {"empty data", "empty", 0},
      {"number", "number", 0x10de},
      {"string", "text", 0},
      {"boolean", "flag", 0},
      {"array", "list", 0},
      {"missing", "no-such-key", 0},
  };
  auto gfx = entry("GFX0");
  for (const auto& r : rows) EXPECT_EQ(pciDevice::grabNumber(r.key, gfx).int64Value(), r.expected) << r.name;
  EXPECT_EQ(pciDevice::grabNumber("number", gfx).kind(), Number::Kind::UInt16) << "a number keeps its kind";
  EXPECT_EQ(pciDevice::grabNumber("vendor-id", 0).int64Value(), 0) << "no entry";
}

// Strings come back as they are; data is decoded as UTF-8 whole (a trailing zero byte stays);
// data that is no UTF-8 is absent; other kinds and a missing property give the empty string.
TEST_F(PciRegistryReads, GrabStringDecodesDataAsUTF8) {
  struct Row {
    const char* name;
    const char* key;
    std::optional<std::string> expected;
  };
  const Row rows[] = {
      {"string", "text", "PNP0A03"},
      {"data keeps its zero byte", "pnp", std::string("PNP0A03\0", 8)},
      {"empty data", "empty", ""},
      {"Latin-1 data is no text", "latin1", std::nullopt},
      {"overlong form is no text", "overlong", std::nullopt},
      {"number", "number", ""},
      {"boolean", "flag", ""},
      {"missing", "no-such-key", ""},
  };
  auto gfx = entry("GFX0");
  for (const auto& r : rows) EXPECT_EQ(pciDevice::grabString(r.key, gfx), r.expected) << r.name;
}

// Only the class IOPCIDevice itself counts: not a subclass, not another class, not a dead handle.
TEST_F(PciRegistryReads, IsPCIWantsExactlyTheClass) {
  EXPECT_TRUE(pciDevice::isPCI(entry("GFX0")));
  EXPECT_FALSE(pciDevice::isPCI(entry("SUB0")));
  EXPECT_FALSE(pciDevice::isPCI(entry("USB0")));
  EXPECT_FALSE(pciDevice::isPCI(0));
}

// A name claims identifiers only when it starts with "pci" and holds a comma; every "pci" is
// taken out and the two leading hexadecimal numbers are packed as (device << 16) | vendor.
TEST(PciNameToLong, PacksTheClaimedIdentifiers) {
  struct Row {
    const char* name;
    const char* text;
    int64_t expected;
  };
  const Row rows[] = {
      {"vendor and device", "pci8086,166", 0x1668086},
      {"no comma", "pci8086", 0},
      {"no pci prefix", "8086,166", 0},
      {"prefix is case-sensitive", "PCI8086,166", 0},
      {"zero claims nothing", "pci0,0", 0},
      {"every pci is removed", "pci10de,pcifd5", 0xFD510DE},
      {"0x prefix and blanks", "pci 0x10de, 0Xfd5", 0xFD510DE},
      {"digits end at a non-digit", "pci14e4,43a0@3", 0x43A014E4},
      {"piece without digits is 0", "pcixyz,12", 0x120000},
      {"only the first two pieces", "pci1,2,3", 0x20001},
      {"empty", "", 0},
  };
  for (const auto& r : rows) EXPECT_EQ(pciDevice::nameToLong(r.text), r.expected) << r.name;
}

// The matching dictionary holds the real IDs (low 32 bits) as 4-byte little-endian data, and the
// single-service lookup finds the entry with it.
TEST_F(PciRegistryReads, MatchFindsTheEntryByItsRealIdentifiers) {
  pciDevice record;
  record.setVendor(Number::sint64(0x8086));
  record.setDevice(Number::sint64(0x1200000a2e));
  record.setShadowVendor(Number::sint64(0x10de));
  record.setShadowDevice(Number::sint64(0x0fd5));
  auto matching = pciDevice::match(record);
  ASSERT_NE(matching, nullptr);
  ASSERT_EQ(matching->size(), 1u);
  const Value* properties = tvx::lookup(matching.get(), "IOPropertyMatch");
  ASSERT_NE(properties, nullptr);
  EXPECT_EQ(*properties, Value(tvx::Dictionary{{"vendor-id", le32Data(0x8086)}, {"device-id", le32Data(0x0a2e)}}));

  auto found = tvx::os::IOServiceGetMatchingService(tvx::os::kIOMasterPortDefault, matching);
  ASSERT_NE(found, 0u);
  uint64_t foundID = 0, gfxID = 0;
  tvx::os::IORegistryEntryGetRegistryEntryID(found, &foundID);
  tvx::os::IORegistryEntryGetRegistryEntryID(entry("GFX0"), &gfxID);
  EXPECT_EQ(foundID, gfxID);
  tvx::os::IOObjectRelease(found);
}

}  // namespace
