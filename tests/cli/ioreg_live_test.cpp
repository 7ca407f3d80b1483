// SPDX-License-Identifier: MIT
// On this machine `tarvex ioreg` shows what the kernel's own files say: each ACPI host bridge with
// its PNP identifier as "name" and its "_UID", and each Ethernet interface of a device with the
// hardware address in its controller's "IOMACAddress".
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <optional>
#include <string>

#include "support/command_output.h"

namespace {

using tvx::testing::outputOf;

namespace fs = std::filesystem;

std::string firstLine(const fs::path& file) {
  std::ifstream in(file);
  std::string line;
  std::getline(in, line);
  return line;
}

TEST(IoregLiveTest, HostBridgesAndInterfacesAsTheKernelNamesThem) {
  auto tree = outputOf(TARVEX_TOOL " ioreg");
  ASSERT_TRUE(tree);
  size_t checked = 0;
  std::error_code ec;
  for (const auto& bridge : fs::directory_iterator("/sys/devices", ec)) {
    if (!bridge.path().filename().string().starts_with("pci")) continue;
    std::string hid = firstLine(bridge.path() / "firmware_node/hid");
    if (hid.empty()) continue;
    EXPECT_NE(tree->find("\"name\" = <\"" + hid + "\">"), std::string::npos) << hid;
    EXPECT_NE(tree->find("\"_UID\" = \"" + firstLine(bridge.path() / "firmware_node/uid") + "\""), std::string::npos);
    ++checked;
  }
  for (const auto& interface : fs::directory_iterator("/sys/class/net", ec)) {
    if (firstLine(interface.path() / "type") != "1" || !fs::exists(interface.path() / "device")) continue;
    std::string name = interface.path().filename().string();
    std::string mac = firstLine(interface.path() / "address");
    std::erase(mac, ':');
    EXPECT_NE(tree->find("+-o " + name + "  <class IOEthernetInterface"), std::string::npos) << name;
    EXPECT_NE(tree->find("\"IOMACAddress\" = <" + mac + ">"), std::string::npos) << name;
    ++checked;
  }
  if (checked == 0) GTEST_SKIP() << "no ACPI host bridge and no Ethernet interface on this machine";
}

}  // namespace
