// SPDX-License-Identifier: MIT
// Reading a pciDevice record from its registry entry.
#include <gtest/gtest.h>
#include <tarvex/pci.h>

#include "os/fault_injection.h"
#include "pci_registry_fixture.h"

namespace {

using tvx::Number;
using tvx::os::le32Data;
using tvx::os::textData;

tvx::Dictionary gpuProperties() {
  return {{"vendor-id", le32Data(0x8086)},
          {"device-id", le32Data(0x0166)},
          {"subsystem-vendor-id", le32Data(0x1043)},
          {"subsystem-id", le32Data(0x1507)},
          {"class-code", le32Data(0x030000)},
          {"revision-id", le32Data(0x09)},
          {"pcidebug", "0:2:0"},
          {"IOName", "display"},
          {"name", textData("display")}};
}

tvx::Dictionary with(tvx::Dictionary d, const std::string& key, tvx::Value v) {
  d.insert_or_assign(key, std::move(v));
  return d;
}

tvx::Dictionary without(tvx::Dictionary d, const std::string& key) {
  d.erase(key);
  return d;
}

int64_t valueOf(const std::optional<Number>& n) {
  EXPECT_TRUE(n.has_value());
  return tvx::int64Of(n);
}

std::vector<int64_t> busOf(const pciDevice& d) {
  std::vector<int64_t> numbers;
  const auto bus = d.bus();
  EXPECT_TRUE(bus.has_value());
  for (const auto& n : bus.value_or(std::vector<Number>{})) numbers.push_back(n.int64Value());
  return numbers;
}

class PciDeviceCreate : public tvx::testing::PciRegistryTest {};

TEST_F(PciDeviceCreate, ReadsEveryIdentifier) {
  install({{"GFX0", "IOPCIDevice", gpuProperties()}});
  auto gfx = entry("GFX0");
  auto record = pciDevice::create(gfx);
  ASSERT_NE(record, nullptr);
  uint64_t id = 0;
  tvx::os::IORegistryEntryGetRegistryEntryID(gfx, &id);
  EXPECT_EQ(record->entryID(), id);
  EXPECT_EQ(valueOf(record->vendor()), 0x8086);
  EXPECT_EQ(valueOf(record->device()), 0x0166);
  EXPECT_EQ(valueOf(record->subVendor()), 0x1043);
  EXPECT_EQ(valueOf(record->subDevice()), 0x1507);
  EXPECT_EQ(valueOf(record->pciClassCode()), 0x030000);
  EXPECT_EQ(valueOf(record->pciClass()), 3);
  EXPECT_EQ(valueOf(record->pciSubClass()), 0);
  EXPECT_EQ(valueOf(record->revision()), 9);
  EXPECT_EQ(busOf(*record), (std::vector<int64_t>{0, 2, 0}));
  EXPECT_EQ(valueOf(record->shadowVendor()), 0x8086) << "IOName and name claim nothing";
  EXPECT_EQ(valueOf(record->shadowDevice()), 0x0166);
  EXPECT_FALSE(record->vendorString() || record->deviceString() || record->classString() || record->subClassString());
}

// An entry whose class is not exactly IOPCIDevice gives zeroed identifiers and bus 0:0.0, but
// keeps its entry ID; nothing escapes to the caller.
TEST_F(PciDeviceCreate, EntryThatIsNoPciDeviceGivesZeroedRecord) {
  install({{"SUB0", "IOPCIDeviceVariant", gpuProperties()}});
  auto sub = entry("SUB0");
  auto record = pciDevice::create(sub);
  ASSERT_NE(record, nullptr);
  for (const auto& n :
       {record->vendor(), record->device(), record->subVendor(), record->subDevice(), record->pciClassCode(),
        record->pciClass(), record->pciSubClass(), record->revision(), record->shadowVendor(), record->shadowDevice()})
    EXPECT_EQ(valueOf(n), 0);
  EXPECT_EQ(busOf(*record), (std::vector<int64_t>{0, 0, 0}));
  uint64_t id = 0;
  tvx::os::IORegistryEntryGetRegistryEntryID(sub, &id);
  EXPECT_EQ(record->entryID(), id);
  EXPECT_NE(id, 0u);
  EXPECT_EQ(record->fullID() + record->fullSubID(), 0);
}

// The shadow identifiers come from the first of "IOName" and "name" that claims any; with
// neither, they are the real identifiers.
TEST_F(PciDeviceCreate, ShadowIdentifiersFollowTheClaimingName) {
  struct Row {
    const char* name;
    tvx::Dictionary properties;
    int64_t vendor;
    int64_t device;
  };
  const auto base = gpuProperties();
  const Row rows[] = {
      {"name claims when IOName does not", with(base, "name", textData("pci10de,fd5")), 0x10DE, 0xFD5},
      {"IOName pci0,0 is no claim", with(with(base, "IOName", "pci0,0"), "name", textData("pci10de,fd5")), 0x10DE,
       0xFD5},
      {"IOName wins over name", with(with(base, "IOName", "pci1002,6798"), "name", textData("pci10de,fd5")), 0x1002,
       0x6798},
      {"empty IOName, then name", with(with(base, "IOName", ""), "name", "pci1b4b,9172"), 0x1B4B, 0x9172},
      {"no names at all", without(without(base, "IOName"), "name"), 0x8086, 0x0166},
      {"undecodable name", with(without(base, "IOName"), "name", tvx::Data({0xFF, ','})), 0x8086, 0x0166},
  };
  for (const auto& r : rows) {
    install({{"GFX0", "IOPCIDevice", r.properties}});
    auto record = pciDevice::create(entry("GFX0"));
    EXPECT_EQ(valueOf(record->shadowVendor()), r.vendor) << r.name;
    EXPECT_EQ(valueOf(record->shadowDevice()), r.device) << r.name;
    EXPECT_EQ(valueOf(record->vendor()), 0x8086) << r.name << ": the real IDs stay";
  }
}

// The class code splits into base class and subclass; the programming interface stays in it.
TEST_F(PciDeviceCreate, ClassCodeSplitsIntoClassAndSubclass) {
  struct Row {
    const char* name;
    tvx::Value code;
    int64_t pciClass;
    int64_t subClass;
  };
  const Row rows[] = {
      {"display", le32Data(0x030000), 0x03, 0x00},
      {"USB xHCI", le32Data(0x0C0330), 0x0C, 0x03},
      {"number property", Number::uint32(0x020000), 0x02, 0x00},
  };
  for (const auto& r : rows) {
    install({{"DEV0", "IOPCIDevice", with(gpuProperties(), "class-code", r.code)}});
    auto record = pciDevice::create(entry("DEV0"));
    EXPECT_EQ(valueOf(record->pciClass()), r.pciClass) << r.name;
    EXPECT_EQ(valueOf(record->pciSubClass()), r.subClass) << r.name;
  }
}

// "pcidebug" gives the bus numbers: ":" and "(" separate them; data that is no text gives no list
// at all. Without it (Mac OS X 10.5 and 10.6) the first cell of "reg", the configuration address,
// gives bus, device and function; with neither the bus is [0].
TEST_F(PciDeviceCreate, BusComesFromPcidebug) {
  struct Row {
    const char* name;
    std::optional<tvx::Value> pcidebug;
    std::optional<std::vector<int64_t>> bus;
    std::optional<tvx::Value> reg = std::nullopt;
  };
  // 0x00021900: bus 2, device 3, function 1, register 0; then a second cell the address ignores.
  const tvx::Value reg(tvx::Data({0x00, 0x19, 0x02, 0x00, 0x10, 0x19, 0x02, 0x01}));
  const Row rows[] = {
      {"text", tvx::Value("3:0:1"), std::vector<int64_t>{3, 0, 1}},
      {"data with zero byte", tvx::Value(textData("0:31:3")), std::vector<int64_t>{0, 31, 3}},
      {"bridge range in parentheses", tvx::Value("2:0:0(2:2)"), std::vector<int64_t>{2, 0, 0, 2, 2}},
      {"pieces without digits", tvx::Value("x: 7:-2"), std::vector<int64_t>{0, 7, -2}},
      {"missing", std::nullopt, std::vector<int64_t>{0}},
      {"undecodable data", tvx::Value(tvx::Data({0xFE, ':', '1'})), std::nullopt},
      {"reg alone", std::nullopt, std::vector<int64_t>{2, 3, 1}, reg},
      {"pcidebug over reg", tvx::Value("3:0:1"), std::vector<int64_t>{3, 0, 1}, reg},
      {"reg shorter than a cell", std::nullopt, std::vector<int64_t>{0}, tvx::Value(tvx::Data({0x00, 0x19}))},
      {"reg that is no data", std::nullopt, std::vector<int64_t>{0}, tvx::Value("0x1900")},
  };
  for (const auto& r : rows) {
    auto props = without(gpuProperties(), "pcidebug");
    if (r.pcidebug) props.insert_or_assign("pcidebug", *r.pcidebug);
    if (r.reg) props.insert_or_assign("reg", *r.reg);
    install({{"DEV0", "IOPCIDevice", props}});
    auto record = pciDevice::create(entry("DEV0"));
    if (!r.bus) {
      EXPECT_EQ(record->bus(), std::nullopt) << r.name;
      continue;
    }
    EXPECT_EQ(busOf(*record), *r.bus) << r.name;
  }
}

// A registry that fails a call leaves the record as far as it got: still a record.
TEST_F(PciDeviceCreate, FailingRegistryCallsStillGiveARecord) {
  install({{"GFX0", "IOPCIDevice", gpuProperties()}});
  auto gfx = entry("GFX0");
  tvx::os::faults::ScopedFaults faults;
  tvx::os::faults::inject(tvx::os::faults::Call::IORegistryEntryGetRegistryEntryID, tvx::os::kIOReturnError);
  tvx::os::faults::inject(tvx::os::faults::Call::IOObjectCopyClass, tvx::os::kIOReturnError);
  auto record = pciDevice::create(gfx);
  ASSERT_NE(record, nullptr);
  EXPECT_EQ(record->entryID(), 0u);
  EXPECT_EQ(valueOf(record->vendor()), 0) << "no class name reads as no PCI device";
}

}  // namespace
