// SPDX-License-Identifier: MIT
// This machine: the MAC address query answers one of its Ethernet interfaces' addresses.
#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <tarvex/mac_address.h>
#include <tarvex/standard_output.h>

#include <filesystem>
#include <fstream>
#include <set>
#include <sstream>
#include <string>

namespace {

std::string firstLine(const std::filesystem::path& file) {
  std::ifstream in(file);
  std::string line;
  std::getline(in, line);
  return line;
}

// The addresses of the interfaces the kernel reports as Ethernet (type 1) with a device behind
// them, written as the query writes them: twelve digits, no colons.
std::set<std::string> ethernetAddresses() {
  std::set<std::string> addresses;
  std::error_code ec;
  for (const auto& interface : std::filesystem::directory_iterator("/sys/class/net", ec)) {
    if (firstLine(interface.path() / "type") != "1" || !std::filesystem::exists(interface.path() / "device")) continue;
    std::string address = firstLine(interface.path() / "address");
    std::erase(address, ':');
    addresses.insert(address);
  }
  return addresses;
}

TEST(MacAddressLive, IsTheAddressOfAnEthernetInterface) {
  const auto addresses = ethernetAddresses();
  if (addresses.empty()) GTEST_SKIP() << "this machine has no Ethernet interface with a device";
  std::ostringstream lines;
  tvx::setStandardOutput(&lines);
  const auto address = tvx::macAddress();
  tvx::setStandardOutput(nullptr);
  ASSERT_TRUE(address) << lines.str();
  EXPECT_THAT(addresses, ::testing::Contains(*address));
  EXPECT_EQ(lines.str(), "");
}

}  // namespace
