// SPDX-License-Identifier: MIT
// The MAC addresses of the Linux machine shapes under tests/fixtures/linux/, read through the
// Linux registry: the interface that carries the default route (else the first) is the primary one.
#include <gtest/gtest.h>
#include <tarvex/mac_address.h>
#include <tarvex/standard_output.h>

#include <optional>
#include <sstream>
#include <string>

#include "os/source.h"
#include "support/scoped_source.h"

namespace {

TEST(MacAddressLinuxMachines, IsThePrimaryInterfaces) {
  struct Row {
    const char* shape;
    std::optional<std::string> address;
  };
  const Row rows[] = {
      {"desktop-amd-gpu-behind-bridge", "020000aabb01"},
      {"laptop-battery-intel-gpu", "021a2b3c4d5e"},
      {"server-no-dmi-serial-access", "020000000011"},
      {"arm-devicetree-board", "02deadbeef01"},
  };
  std::ostringstream lines;
  tvx::setStandardOutput(&lines);
  for (const auto& r : rows) {
    tvx::testing::ScopedSource guard(tvx::os::makeLiveSource(std::string(TARVEX_FIXTURES_DIR) + "/linux/" + r.shape));
    EXPECT_EQ(tvx::macAddress(), r.address) << r.shape;
  }
  tvx::setStandardOutput(nullptr);
  EXPECT_EQ(lines.str(), "");
}

}  // namespace
