// SPDX-License-Identifier: MIT
// Network interfaces on each fake sysfs tree: controllers under their devices holding the address,
// and the one primary interface, which the default route of the routing tables names (only
// usable default routes count, the lowest metric wins).
#include <gtest/gtest.h>

#include <array>
#include <string>

#include "os/linux/linux_registry.h"
#include "registry_fixture.h"

namespace tvx::os::testing {
namespace {

using linux_source::defaultRouteInterfaceIPv4;
using linux_source::defaultRouteInterfaceIPv6;

Value data6(std::array<uint8_t, 6> bytes) { return Value(Data(std::vector<uint8_t>(bytes.begin(), bytes.end()))); }

// The Wi-Fi interface is Ethernet-type: its controller, under its PCI function, holds the address.
TEST_F(LaptopTest, NetworkInterfaceUnderItsDevice) {
  auto interfaces = entriesOfClass(*r, "IOEthernetInterface");
  ASSERT_EQ(interfaces.size(), 1u);  // lo has no device
  EntryRef wlan = interfaces[0];
  EXPECT_EQ(r->entry(wlan).name, "wlan0");
  EXPECT_EQ(*property(*r, wlan, "BSD Name"), Value("wlan0"));
  EXPECT_EQ(*property(*r, wlan, "IOPrimaryInterface"), Value(true));
  EntryRef controller = *r->parent(wlan, Plane::Service);
  EXPECT_EQ(r->entry(controller).className, "IOEthernetController");
  EXPECT_EQ(r->entry(controller).name, "brcmfmac");
  EXPECT_EQ(*property(*r, controller, "IOMACAddress"), data6({0x02, 0x1a, 0x2b, 0x3c, 0x4d, 0x5e}));
  EXPECT_EQ(r->entry(*r->parent(controller, Plane::Service)).name, "pci14e4,43a0");
}

// The interface of the default route is the primary one; interfaces without a device are none.
TEST_F(DesktopTest, PrimaryInterfaceFromTheDefaultRoute) {
  auto interfaces = entriesOfClass(*r, "IOEthernetInterface");
  ASSERT_EQ(interfaces.size(), 1u);  // docker0 is virtual
  EXPECT_EQ(r->entry(interfaces[0]).name, "enp0s3");
  EXPECT_EQ(*property(*r, interfaces[0], "IOPrimaryInterface"), Value(true));
  EntryRef controller = *r->parent(interfaces[0], Plane::Service);
  EXPECT_EQ(r->entry(controller).name, "e1000e");
  EXPECT_EQ(*property(*r, controller, "IOMACAddress"), data6({0x02, 0x00, 0x00, 0xaa, 0xbb, 0x01}));
}

// Without a default route the first interface is the primary one, and only it.
TEST_F(ServerTest, FirstInterfaceIsPrimaryWithoutARoute) {
  auto interfaces = entriesOfClass(*r, "IOEthernetInterface");
  ASSERT_EQ(interfaces.size(), 2u);
  EXPECT_EQ(r->entry(interfaces[0]).name, "eno1");
  EXPECT_EQ(*property(*r, interfaces[0], "IOPrimaryInterface"), Value(true));
  EXPECT_EQ(r->entry(interfaces[1]).name, "eno2");
  EXPECT_EQ(*property(*r, interfaces[1], "IOPrimaryInterface"), Value(false));
  EntryRef second = *r->parent(*r->parent(interfaces[1], Plane::Service), Plane::Service);
  EXPECT_EQ(r->entry(second).location, "3,1");
}

// A network device that is no PCI function hangs under the platform expert; a DRM card without
// a PCI entry gets no framebuffers; a link out of the tree is not followed.
TEST_F(ARMBoardTest, PlatformDevices) {
  auto interfaces = entriesOfClass(*r, "IOEthernetInterface");
  ASSERT_EQ(interfaces.size(), 1u);
  EntryRef controller = *r->parent(interfaces[0], Plane::Service);
  EXPECT_EQ(r->entry(controller).name, "bcmgenet");
  EXPECT_EQ(r->parent(controller, Plane::Service), entriesOfClass(*r, "IOPlatformExpertDevice")[0]);
  EXPECT_TRUE(entriesOfClass(*r, "IONDRVDevice").empty());
}

const char* kIPv4Header = "Iface\tDestination\tGateway \tFlags\tRefCnt\tUse\tMetric\tMask\t\tMTU\tWindow\tIRTT\n";

std::string ipv4(std::string rows) { return kIPv4Header + rows; }

TEST(RouteTableTest, IPv4DefaultRoute) {
  EXPECT_EQ(defaultRouteInterfaceIPv4(ipv4("eth0\t000200C0\t00000000\t0001\t0\t0\t0\t00FFFFFF\t0\t0\t0\n"
                                           "eth0\t00000000\t010200C0\t0003\t0\t0\t0\t00000000\t0\t0\t0\n")),
            "eth0");
}

TEST(RouteTableTest, IPv4LowestMetricWins) {
  EXPECT_EQ(defaultRouteInterfaceIPv4(ipv4("wlan0\t00000000\t0101A8C0\t0003\t0\t0\t600\t00000000\t0\t0\t0\n"
                                           "eth0\t00000000\t0100000A\t0003\t0\t0\t100\t00000000\t0\t0\t0\n")),
            "eth0");
}

TEST(RouteTableTest, IPv4WithoutUsableDefault) {
  // A subnet route only, a default route that is down, a reject route, a malformed line.
  EXPECT_EQ(defaultRouteInterfaceIPv4(ipv4("eth0\t000200C0\t00000000\t0001\t0\t0\t0\t00FFFFFF\t0\t0\t0\n"
                                           "eth1\t00000000\t010200C0\t0002\t0\t0\t0\t00000000\t0\t0\t0\n"
                                           "eth2\t00000000\t00000000\t0201\t0\t0\t0\t00000000\t0\t0\t0\n"
                                           "eth3\t00000000\n")),
            std::nullopt);
  EXPECT_EQ(defaultRouteInterfaceIPv4(""), std::nullopt);
}

TEST(RouteTableTest, IPv6DefaultRouteSkipsLoopbackRejects) {
  const std::string zeros(32, '0');
  std::string table = "fd000000000000000000000000000000 40 " + zeros + " 00 " + zeros +
                      " 00000100 00000001 00000000 00000001     eth0\n" + zeros + " 00 " + zeros +
                      " 00 fd000000000000000000000000000001 00000400 00000002 00000000 00000003     eth0\n" + zeros +
                      " 00 " + zeros + " 00 " + zeros + " ffffffff 00000001 00000000 00200200       lo\n";
  EXPECT_EQ(defaultRouteInterfaceIPv6(table), "eth0");
  EXPECT_EQ(
      defaultRouteInterfaceIPv6(zeros + " 00 " + zeros + " 00 " + zeros + " ffffffff 00000001 00000000 00200200 lo\n"),
      std::nullopt);
}

}  // namespace
}  // namespace tvx::os::testing
