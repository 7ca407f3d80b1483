// SPDX-License-Identifier: MIT
// The overview's PCI section lists the devices in bus order, as `tarvex pci` does, in its text
// and its JSON alike, also where the registry holds them in another order (the fixture's port
// 00:01.0 stands before its 00:00.0, in a domain of its own).
#include <gtest/gtest.h>

#include <sstream>
#include <string>
#include <vector>

#include "cli.h"
#include "os/snapshot/snapshot_source.h"
#include "support/scoped_source.h"

namespace {

const std::filesystem::path kThreeDomains =
    std::filesystem::path(TARVEX_FIXTURES_DIR) / "snapshots/apple-silicon-three-root-complexes";

const std::vector<std::string> kBusOrder = {"00:00.0", "0001:00:00.0", "0001:00:01.0", "0001:01:00.0", "0002:00:00.0"};

std::string overviewPci(bool json) {
  tarvex_cli::Command command{nullptr, {tarvex_cli::pciSection()}, true};
  tarvex_cli::GlobalOptions options;
  options.json = json;
  std::ostringstream out, err;
  EXPECT_EQ(tarvex_cli::showReports(command, options, out, err), 0) << err.str();
  return out.str();
}

TEST(OverviewPciOrder, TextAndJsonListTheDevicesInBusOrder) {
  auto source = tvx::os::snapshot::loadSnapshot(kThreeDomains);
  ASSERT_TRUE(source.ok()) << source.refusal().describe();
  tvx::testing::ScopedSource guard(*source);

  const std::string text = overviewPci(false);
  size_t at = 0;
  for (const auto& slot : kBusOrder) {
    const size_t found = text.find("  " + slot + " ", at);
    ASSERT_NE(found, std::string::npos) << slot << " after the one before it in:\n" << text;
    at = found;
  }

  const auto json = nlohmann::json::parse(overviewPci(true));
  std::vector<std::string> slots;
  for (const auto& device : json.at("pci")) {
    const auto bus = device.at("bus");
    char slot[24];
    std::snprintf(slot, sizeof slot, "%02x:%02x.%x", bus.at(0).get<int>(), bus.at(1).get<int>(), bus.at(2).get<int>());
    const int domain = device.at("domain").get<int>();
    char prefix[16] = "";
    if (domain != 0) std::snprintf(prefix, sizeof prefix, "%04x:", domain);
    slots.push_back(std::string(prefix) + slot);
  }
  EXPECT_EQ(slots, kBusOrder);
}

}  // namespace
