// SPDX-License-Identifier: MIT
// The PCI listing and the graphics report over the registry of captured Linux machines.
#include <gtest/gtest.h>
#include <tarvex/facade.h>
#include <tarvex/pci.h>

#include <map>
#include <string>

#include "os/registry.h"
#include "os/source.h"
#include "support/scoped_source.h"

namespace {

const std::filesystem::path kFixtures = TARVEX_FIXTURES_DIR;

class LinuxMachine : public ::testing::Test {
 protected:
  void use(const char* shape) {
    auto source = tvx::os::makeLiveSource(kFixtures / "linux" / shape);
    source->resourceDirs = {kFixtures / "pci-ids/small-database"};
    guard_.emplace(source);
    before_ = tvx::os::handleAccounts();
  }
  void TearDown() override {
    const auto after = tvx::os::handleAccounts();
    EXPECT_EQ(after.outstanding, before_.outstanding) << "a registry handle leaked";
    EXPECT_EQ(after.deadReleases, before_.deadReleases) << "a registry handle was released twice";
  }

  // "framebuffer ports vendor:device" of each graphics record.
  static std::vector<std::string> adapters() {
    tvx::Array records;
    tvx::ErrorRef error;
    (void)Tarvex::graphicsCreateReportOnDefaultPort(records, &error);
    EXPECT_EQ(error->code(), TarvexErrorSuccess);
    std::vector<std::string> out;
    for (const auto& r : records) {
      const auto* d = r.asDictionary();
      auto device = tvx::lookup(d, "device")->objectAs<pciDevice>();
      out.push_back(*tvx::lookup(d, "framebuffer")->asString() + " " +
                    std::to_string(tvx::lookup(d, "ports")->asNumber()->int64Value()) + " " +
                    device->lspciString().substr(device->lspciString().find('[', 10)));
    }
    return out;
  }

 private:
  std::optional<tvx::testing::ScopedSource> guard_;
  tvx::os::HandleAccounts before_;
};

using Lines = std::vector<std::string>;

// A laptop's Intel GPU without a platform identifier: its ports are named by the first connector.
TEST_F(LinuxMachine, LaptopIntelGraphics) {
  use("laptop-battery-intel-gpu");
  auto found = adapters();
  ASSERT_EQ(found.size(), 1u);
  EXPECT_EQ(found[0].substr(0, 9), "DP-1 3 [0");
  EXPECT_NE(found[0].find("[8086:0a2e]"), std::string::npos);
  auto devices = pciDevice::readIDs();
  ASSERT_FALSE(devices.empty());
  EXPECT_EQ(devices[0]->vendorString(), "Intel Corporation");
}

// A desktop's AMD card behind a bridge: one record of its three ports.
TEST_F(LinuxMachine, DesktopAmdGraphicsBehindABridge) {
  use("desktop-amd-gpu-behind-bridge");
  auto found = adapters();
  ASSERT_EQ(found.size(), 1u);
  EXPECT_NE(found[0].find(" 3 [0300]"), std::string::npos) << found[0];
  EXPECT_NE(found[0].find("[1002:731f]"), std::string::npos) << found[0];
  for (const auto& d : pciDevice::readIDs()) EXPECT_GT(d->fullID() + d->fullSubID(), 0) << d->lspciString();
}

// The driver bound to a function is the last part of where its "driver" link leads, as lspci -k
// names it; a function without the link has none.
TEST_F(LinuxMachine, KernelDriverIsWhereTheDriverLinkLeads) {
  use("desktop-amd-gpu-behind-bridge");
  std::map<std::string, std::string> drivers;
  for (const auto& d : pciDevice::readIDs()) drivers[d->slotText()] = d->kernelDriver().value_or("(none)");
  const std::map<std::string, std::string> expected = {{"00:00.0", "(none)"}, {"00:01.1", "(none)"},
                                                       {"00:03.0", "e1000e"}, {"01:00.0", "amdgpu"},
                                                       {"01:00.1", "(none)"}, {"40:00.0", "(none)"}};
  EXPECT_EQ(drivers, expected);
}

}  // namespace
