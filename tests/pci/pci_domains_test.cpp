// SPDX-License-Identifier: MIT
// PCI domains: each host bridge has its own, its "_SEG" where it gives one (a Linux machine's
// domain, which may run past four digits), else its place among the registry's host bridges (Apple
// silicon's PCIe root complexes). A domain other than 0 stands in front of the slot, as lspci
// writes it, so no two devices share a slot text; -s selects by it.
#include <gtest/gtest.h>
#include <tarvex/pci.h>

#include <set>
#include <string>
#include <vector>

#include "os/registry.h"
#include "os/registry_tree.h"
#include "support/handle_leak_check.h"
#include "support/scoped_source.h"

namespace {

using tvx::Dictionary;
using tvx::os::le32Data;

Dictionary function(uint32_t device, const char* pcidebug) {
  return {{"vendor-id", le32Data(0x106b)}, {"device-id", le32Data(device)}, {"pcidebug", std::string(pcidebug)}};
}

// Root
// +-o PCI0    an Intel Mac's root bridge: GFX0 00:02.0, and behind P0P1 00:01.0 (IOPP) DEV1 01:00.0
// +-o APCIE   a root complex: RP0 00:00.0, behind it (IOPP) WLAN 01:00.0
// +-o APCIEC  another: RP1 00:00.0
// +-o VMD     a bridge whose "_SEG" is 10000: NVME 00:00.0
class PciDomains : public ::testing::Test {
 protected:
  tvx::testing::HandleLeakCheck leakCheck_;
  std::shared_ptr<tvx::os::Source> source_ = std::make_shared<tvx::os::Source>();
  tvx::testing::ScopedSource guard_{source_};

  void SetUp() override {
    tvx::os::RegistryBuilder b;
    auto pci0 = b.add(b.root(), "AppleACPIPCI", "PCI0");
    b.add(pci0, "IOPCIDevice", "GFX0", function(1, "0:2:0"));
    auto bridge = b.add(pci0, "IOPCIDevice", "P0P1", function(2, "0:1:0(1:1)"));
    b.add(b.add(bridge, "IOPCI2PCIBridge", "IOPP"), "IOPCIDevice", "DEV1", function(3, "1:0:0"));
    auto apcie = b.add(b.root(), "AppleT8103PCIe", "APCIE");
    auto port = b.add(apcie, "IOPCIDevice", "RP0", function(4, "0:0:0(1:1)"));
    b.add(b.add(port, "IOPCI2PCIBridge", "IOPP"), "IOPCIDevice", "WLAN", function(5, "1:0:0"));
    b.add(b.add(b.root(), "AppleT8103PCIeC", "APCIEC"), "IOPCIDevice", "RP1", function(6, "0:0:0"));
    b.add(b.add(b.root(), "IOACPIPlatformDevice", "VMD", {{"_SEG", tvx::Number::uint32(0x10000)}}), "IOPCIDevice",
          "NVME", function(7, "0:0:0"));
    source_->setRegistry(std::move(b).build());
  }

  static std::vector<std::string> slots(const std::vector<std::shared_ptr<pciDevice>>& devices) {
    std::vector<std::string> out;
    for (const auto& d : devices) out.push_back(d->slotText());
    return out;
  }
};

TEST_F(PciDomains, EachHostBridgeHasItsDomain) {
  const auto devices = pciDevice::readIDs(std::nullopt);
  EXPECT_EQ(slots(devices), (std::vector<std::string>{"00:02.0", "00:01.0", "01:00.0", "0001:00:00.0", "0001:01:00.0",
                                                      "0002:00:00.0", "10000:00:00.0"}));
  const auto texts = slots(devices);
  EXPECT_EQ(std::set<std::string>(texts.begin(), texts.end()).size(), texts.size()) << "a slot text twice";
}

// A record read alone numbers the domains as the listing does.
TEST_F(PciDomains, ARecordReadAloneHasTheListingsDomain) {
  for (const auto& [path, domain] : {std::pair{"IOService:/PCI0/P0P1/IOPP/DEV1", 0},
                                     {"IOService:/APCIE/RP0/IOPP/WLAN", 1},
                                     {"IOService:/APCIEC/RP1", 2},
                                     {"IOService:/VMD/NVME", 0x10000}}) {
    tvx::os::RegistryHandle entry(tvx::os::IORegistryEntryFromPath(tvx::os::kIOMasterPortDefault, path));
    ASSERT_TRUE(entry) << path;
    EXPECT_EQ(tvx::int64Of(pciDevice::create(entry.get())->domain()), domain) << path;
  }
}

// -s [[domain:]bus:]slot[.func]: a domain given selects it; without one, any domain.
TEST_F(PciDomains, TheSlotSelectorTakesTheDomain) {
  struct Row {
    const char* selector;
    std::vector<std::string> selected;
  } rows[] = {
      {"1:01:00.0", {"0001:01:00.0"}},    {"0:01:00.0", {"01:00.0"}},      {"01:00.0", {"01:00.0", "0001:01:00.0"}},
      {"10000:00:00", {"10000:00:00.0"}}, {"2:00:00.0", {"0002:00:00.0"}},
  };
  const auto devices = pciDevice::readIDs(std::nullopt);
  for (const auto& row : rows) {
    pciFilter filter;
    std::string why;
    ASSERT_TRUE(filter.addSlot(row.selector, &why)) << row.selector << ": " << why;
    std::vector<std::string> selected;
    for (const auto& d : devices)
      if (filter.matches(*d)) selected.push_back(d->slotText());
    EXPECT_EQ(selected, row.selected) << row.selector;
  }
}

}  // namespace
