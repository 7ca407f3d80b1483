// The registry each fake sysfs tree gives: the entries, classes, names, keys and value kinds a
// Mac's registry has, and nothing the tree does not report.
#include "os/linux/linux_registry.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include "registry_fixture.h"

namespace tvx::os::testing {
namespace {

namespace fs = std::filesystem;

Value data6(std::array<uint8_t, 6> bytes) { return Value(Data(std::vector<uint8_t>(bytes.begin(), bytes.end()))); }

// Checks a PCI function's identifier keys: 4-byte little-endian data each.
void expectIDs(const Registry& r, EntryRef fn, uint32_t vendor, uint32_t device, uint32_t classCode) {
  ASSERT_NE(property(r, fn, "vendor-id"), nullptr);
  EXPECT_EQ(*property(r, fn, "vendor-id"), Value(le32Data(vendor)));
  EXPECT_EQ(*property(r, fn, "device-id"), Value(le32Data(device)));
  EXPECT_EQ(*property(r, fn, "class-code"), Value(le32Data(classCode)));
}

class LaptopTest : public ::testing::Test {
 protected:
  std::shared_ptr<const Registry> r = buildLinuxRegistry(linuxFixture("laptop-battery-intel-gpu"));
};

// DMI becomes the platform expert: texts a Mac stores as data end in one zero byte, the serial
// and the (upper-cased) UUID are strings.
TEST_F(LaptopTest, PlatformExpertFromDMI) {
  auto experts = entriesOfClass(*r, "IOPlatformExpertDevice");
  ASSERT_EQ(experts.size(), 1u);
  EntryRef pe = experts[0];
  EXPECT_EQ(r->parent(pe, Plane::Service), r->root());
  EXPECT_EQ(r->entry(pe).name, "MacBookPro11,1");
  EXPECT_EQ(*property(*r, pe, "model"), Value(textData("MacBookPro11,1")));
  EXPECT_EQ(*property(*r, pe, "board-id"), Value(textData("Mac-0000FAKEB0ARD001")));
  EXPECT_EQ(*property(*r, pe, "manufacturer"), Value(textData("Apple Inc.")));
  EXPECT_EQ(*property(*r, pe, "IOPlatformSerialNumber"), Value("C02FAKE0SER1"));
  EXPECT_EQ(*property(*r, pe, "IOPlatformUUID"), Value("0A1B2C3D-4E5F-4061-8273-94A5B6C7D8E9"));
}

TEST_F(LaptopTest, BootROMInTheDeviceTreePlane) {
  auto rom = r->entryAtPath("IODeviceTree:/rom@0");
  ASSERT_TRUE(rom);
  EXPECT_EQ(*property(*r, *rom, "version"), Value(textData("MBP111.88Z.0000.B00.0000000000")));
  EXPECT_EQ(*property(*r, *rom, "release-date"), Value(textData("10/31/13")));
  EXPECT_FALSE(r->inPlane(*rom, Plane::Service));
}

// The host bridge carries its PNP identifier and UID; functions follow in bus order, named after
// their ACPI objects and placed at device[,function].
TEST_F(LaptopTest, PCITreeUnderTheHostBridge) {
  auto bridges = entriesOfClass(*r, "IOACPIPlatformDevice");
  ASSERT_EQ(bridges.size(), 1u);
  EntryRef host = bridges[0];
  EXPECT_EQ(r->entry(host).name, "PCI0");
  EXPECT_EQ(*property(*r, host, "name"), Value(textData("PNP0A08")));
  EXPECT_EQ(*property(*r, host, "_UID"), Value("0"));
  EXPECT_EQ(childNames(*r, host), (std::vector<std::string>{"MCHC", "IGPU", "RP01"}));

  EntryRef gpu = *childNamed(*r, host, "IGPU");
  EXPECT_EQ(r->entry(gpu).className, "IOPCIDevice");
  EXPECT_EQ(r->entry(gpu).location, "2");
  expectIDs(*r, gpu, 0x8086, 0x0a2e, 0x030000);
  EXPECT_EQ(*property(*r, gpu, "subsystem-vendor-id"), Value(le32Data(0x106b)));
  EXPECT_EQ(*property(*r, gpu, "subsystem-id"), Value(le32Data(0x011a)));
  EXPECT_EQ(*property(*r, gpu, "revision-id"), Value(le32Data(0x09)));
  EXPECT_EQ(*property(*r, gpu, "pcidebug"), Value("0:2:0"));
  EXPECT_EQ(*property(*r, gpu, "name"), Value(textData("pci8086,a2e")));
  EXPECT_EQ(*property(*r, gpu, "IOName"), Value("pci8086,a2e"));
}

// Behind a PCI-to-PCI bridge: bridge function, an "IOPP" entry without "pcidebug" or "name", then
// the secondary bus's functions. The bridge's "pcidebug" adds its secondary and subordinate buses.
TEST_F(LaptopTest, FunctionsBehindABridge) {
  EntryRef host = entriesOfClass(*r, "IOACPIPlatformDevice")[0];
  EntryRef port = *childNamed(*r, host, "RP01");
  EXPECT_EQ(r->entry(port).location, "1C");
  EXPECT_EQ(*property(*r, port, "pcidebug"), Value("0:28:0(2:2)"));
  auto iopp = childNamed(*r, port, "IOPP");
  ASSERT_TRUE(iopp);
  EXPECT_EQ(r->entry(*iopp).className, "IOPCI2PCIBridge");
  EXPECT_EQ(property(*r, *iopp, "pcidebug"), nullptr);
  EXPECT_EQ(property(*r, *iopp, "name"), nullptr);
  auto wifi = childNamed(*r, *iopp, "pci14e4,43a0");
  ASSERT_TRUE(wifi);
  EXPECT_EQ(*property(*r, *wifi, "pcidebug"), Value("2:0:0"));
  expectIDs(*r, *wifi, 0x14e4, 0x43a0, 0x028000);
}

// One Intel framebuffer service per DRM connector, under the GPU's entry, one after another; the
// writeback connector drives no display and is none.
TEST_F(LaptopTest, IntelConnectorsAsFramebuffers) {
  EntryRef gpu = *childNamed(*r, entriesOfClass(*r, "IOACPIPlatformDevice")[0], "IGPU");
  auto framebuffers = entriesOfClass(*r, "AppleIntelFramebuffer");
  ASSERT_EQ(framebuffers.size(), 3u);
  for (EntryRef fb : framebuffers) EXPECT_EQ(r->parent(fb, Plane::Service), gpu);
  EXPECT_EQ(childNames(*r, gpu), (std::vector<std::string>{"DP-1", "HDMI-A-1", "eDP-1"}));
}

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

// The laptop's gauge gives the current only as a running average (current_avg).
TEST_F(LaptopTest, BatteryInAMacsUnits) {
  auto batteries = entriesOfClass(*r, "AppleSmartBattery");
  ASSERT_EQ(batteries.size(), 1u);
  const Dictionary& p = r->entry(batteries[0]).properties;
  EXPECT_EQ(*lookup(&p, "Amperage"), Value(Number::sint64(-1500)));
  EXPECT_EQ(*lookup(&p, "Voltage"), Value(Number::sint64(12000)));
  EXPECT_EQ(*lookup(&p, "MaxCapacity"), Value(Number::sint64(5000)));
  EXPECT_EQ(*lookup(&p, "Temperature"), Value(Number::sint64(3040)));
  EXPECT_EQ(*lookup(&p, "ManufactureDate"), Value(Number::sint64(18027)));
  EXPECT_EQ(*lookup(&p, "DeviceName"), Value("bq20z451"));
  EXPECT_EQ(*lookup(&p, "ExternalConnected"), Value(false));
  EXPECT_EQ(lookup(&p, "DesignCycleCount9C"), nullptr);  // Linux does not report it
  EXPECT_TRUE(entriesOfClass(*r, "AppleSMC").empty());
}

class DesktopTest : public ::testing::Test {
 protected:
  std::shared_ptr<const Registry> r = buildLinuxRegistry(linuxFixture("desktop-amd-gpu-behind-bridge"));
};

// Every host bridge, in bus order, with its own UID.
TEST_F(DesktopTest, TwoHostBridges) {
  auto bridges = entriesOfClass(*r, "IOACPIPlatformDevice");
  ASSERT_EQ(bridges.size(), 2u);
  EXPECT_EQ(r->entry(bridges[0]).name, "PCI0");
  EXPECT_EQ(*property(*r, bridges[0], "_UID"), Value("0"));
  EXPECT_EQ(r->entry(bridges[1]).name, "PCI1");
  EXPECT_EQ(*property(*r, bridges[1], "_UID"), Value("1"));
  EXPECT_EQ(*property(*r, bridges[1], "name"), Value(textData("PNP0A08")));
}

// The AMD GPU sits behind the bridge's IOPP entry, its ports as "AtiFbStub" services; its audio
// function follows at 0,1. A function without an ACPI object is named after its identifiers.
TEST_F(DesktopTest, AMDGPUBehindABridge) {
  EntryRef host = entriesOfClass(*r, "IOACPIPlatformDevice")[0];
  EXPECT_EQ(childNames(*r, host), (std::vector<std::string>{"pci1022,1480", "GPP0", "pci8086,15b8"}));
  EntryRef gpp = *childNamed(*r, host, "GPP0");
  EXPECT_EQ(r->entry(gpp).location, "1,1");
  EntryRef iopp = *childNamed(*r, gpp, "IOPP");
  EXPECT_EQ(childNames(*r, iopp), (std::vector<std::string>{"pci1002,731f", "pci1002,ab38"}));
  EntryRef gpu = *childNamed(*r, iopp, "pci1002,731f");
  expectIDs(*r, gpu, 0x1002, 0x731f, 0x030000);
  EXPECT_EQ(*property(*r, gpu, "revision-id"), Value(le32Data(0xc1)));
  EXPECT_EQ(r->entry(*childNamed(*r, iopp, "pci1002,ab38")).location, "0,1");

  auto stubs = entriesOfClass(*r, "AtiFbStub");
  ASSERT_EQ(stubs.size(), 3u);
  for (EntryRef fb : stubs) EXPECT_EQ(r->parent(fb, Plane::Service), gpu);
  EXPECT_EQ(childNames(*r, gpu), (std::vector<std::string>{"DP-1", "DP-2", "HDMI-A-1"}));
}

// Garbled identifier files leave their keys out; the readable ones stay.
TEST_F(DesktopTest, MalformedValuesAreLeftOut) {
  EntryRef host = entriesOfClass(*r, "IOACPIPlatformDevice")[1];
  auto functions = r->children(host, Plane::Service);
  ASSERT_EQ(functions.size(), 1u);
  EntryRef fn = functions[0];
  EXPECT_EQ(r->entry(fn).name, "0000:40:00.0");
  for (const char* key : {"vendor-id", "device-id", "revision-id", "name", "IOName"})
    EXPECT_EQ(property(*r, fn, key), nullptr) << key;
  EXPECT_EQ(*property(*r, fn, "class-code"), Value(le32Data(0x0c0330)));
  EXPECT_EQ(*property(*r, fn, "subsystem-vendor-id"), Value(le32Data(0x1022)));
  EXPECT_EQ(*property(*r, fn, "pcidebug"), Value("64:0:0"));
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

TEST_F(DesktopTest, NoBatteryNoSMC) {
  EXPECT_TRUE(entriesOfClass(*r, "AppleSmartBattery").empty());
  EXPECT_TRUE(entriesOfClass(*r, "AppleSMC").empty());
  EXPECT_EQ(*property(*r, *r->entryAtPath("IODeviceTree:/rom@0"), "release-date"), Value(textData("07/11/19")));
}

class ServerTest : public ::testing::Test {
 protected:
  std::shared_ptr<const Registry> r = buildLinuxRegistry(linuxFixture("server-no-dmi-serial-access"));
};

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

// A GPU of another maker: an "IONDRVDevice" per connector, each with one framebuffer child.
TEST_F(ServerTest, OtherVendorsConnectorsAsNDRVDevices) {
  auto devices = entriesOfClass(*r, "IONDRVDevice");
  ASSERT_EQ(devices.size(), 1u);
  EXPECT_EQ(r->entry(devices[0]).name, "VGA-1");
  EXPECT_EQ(r->entry(*r->parent(devices[0], Plane::Service)).name, "pci102b,536");
  auto children = r->children(devices[0], Plane::Service);
  ASSERT_EQ(children.size(), 1u);
  EXPECT_EQ(r->entry(children[0]).name, "VGA-1");
}

// DMI's serial and UUID files are root-only: read by an ordinary user they are left out, and the
// rest of the platform expert is still there. The build runs in a child process that has dropped
// root, since root reads every file whatever its mode.
TEST_F(ServerTest, UnreadableSerialAndUUIDAreLeftOut) {
  fs::path copy = fs::temp_directory_path() / ("tarvex-server-" + std::to_string(::getpid()));
  fs::remove_all(copy);
  fs::copy(linuxFixture("server-no-dmi-serial-access"), copy, fs::copy_options::recursive | fs::copy_options::copy_symlinks);
  fs::permissions(copy / "sys/devices/virtual/dmi/id/product_serial", fs::perms::none);
  fs::permissions(copy / "sys/devices/virtual/dmi/id/product_uuid", fs::perms::none);

  EXPECT_EXIT(
      {
        if (::geteuid() == 0 && (::setgid(65534) != 0 || ::setuid(65534) != 0)) std::_Exit(3);
        auto registry = buildLinuxRegistry(copy);
        auto experts = entriesOfClass(*registry, "IOPlatformExpertDevice");
        if (experts.size() != 1) std::_Exit(4);
        const Dictionary& p = registry->entry(experts[0]).properties;
        bool hidden = !lookup(&p, "IOPlatformSerialNumber") && !lookup(&p, "IOPlatformUUID");
        bool rest = lookup(&p, "model") && lookup(&p, "board-id") && lookup(&p, "manufacturer");
        std::_Exit(hidden && rest ? 0 : 5);
      },
      ::testing::ExitedWithCode(0), "");
  fs::remove_all(copy);
}

class ARMBoardTest : public ::testing::Test {
 protected:
  std::shared_ptr<const Registry> r = buildLinuxRegistry(linuxFixture("arm-devicetree-board"));
};

// Without DMI the device tree names the platform; it has no UUID, maker or BIOS.
TEST_F(ARMBoardTest, PlatformExpertFromTheDeviceTree) {
  auto experts = entriesOfClass(*r, "IOPlatformExpertDevice");
  ASSERT_EQ(experts.size(), 1u);
  EntryRef pe = experts[0];
  EXPECT_EQ(*property(*r, pe, "model"), Value(textData("Example Board Model B Rev 1.2")));
  EXPECT_EQ(*property(*r, pe, "IOPlatformSerialNumber"), Value("10000000fake0001"));
  EXPECT_EQ(*property(*r, pe, "board-id"), Value(textData("example,board-b")));
  EXPECT_EQ(property(*r, pe, "IOPlatformUUID"), nullptr);
  EXPECT_EQ(property(*r, pe, "manufacturer"), nullptr);
  EXPECT_FALSE(r->entryAtPath("IODeviceTree:/rom@0"));
}

// A host bridge below a platform device, without an ACPI object: no PNP name, no UID.
TEST_F(ARMBoardTest, DeviceTreeHostBridge) {
  EXPECT_TRUE(entriesOfClass(*r, "IOACPIPlatformDevice").empty());
  auto bridges = entriesOfClass(*r, "IOPlatformDevice");
  ASSERT_EQ(bridges.size(), 1u);
  EXPECT_EQ(r->entry(bridges[0]).name, "pci0000:00");
  EXPECT_TRUE(r->entry(bridges[0]).properties.empty());
  EXPECT_EQ(entriesOfClass(*r, "IOPCIDevice").size(), 2u);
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

// A machine whose firmware says nothing: no platform expert, the PCI tree hangs under the root.
TEST(EmptyMachineTest, NothingReportedNothingMade) {
  fs::path empty = fs::temp_directory_path() / ("tarvex-empty-" + std::to_string(::getpid()));
  fs::create_directories(empty);
  auto r = buildLinuxRegistry(empty);
  EXPECT_EQ(r->order(Plane::Service).size(), 1u);  // the root alone
  EXPECT_FALSE(r->entryAtPath("IODeviceTree:/rom@0"));
  fs::remove_all(empty);
}

}  // namespace
}  // namespace tvx::os::testing
