// SPDX-License-Identifier: MIT
// The PCI tree each fake sysfs tree gives, as a Mac's registry has it: host bridges, functions in
// bus order behind their bridges, their identifiers, and the framebuffer services of each GPU's
// connectors; and the names of PCI directories.
#include <gtest/gtest.h>

#include <filesystem>
#include <initializer_list>
#include <string>
#include <tuple>
#include <vector>

#include "fixture_variant.h"
#include "os/linux/linux_registry.h"
#include "registry_fixture.h"
#include "support/row_name.h"

namespace tvx::os::testing {
namespace {

using linux_source::parseFunctionName;
using linux_source::parseHostBridgeName;
using tvx::testing::PrintTo;

// Checks a PCI function's identifier keys: 4-byte little-endian data each.
void expectIDs(const Registry& r, EntryRef fn, uint32_t vendor, uint32_t device, uint32_t classCode) {
  ASSERT_NE(property(r, fn, "vendor-id"), nullptr);
  EXPECT_EQ(*property(r, fn, "vendor-id"), Value(le32Data(vendor)));
  EXPECT_EQ(*property(r, fn, "device-id"), Value(le32Data(device)));
  EXPECT_EQ(*property(r, fn, "class-code"), Value(le32Data(classCode)));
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

// A host bridge below a platform device, without an ACPI object: no PNP name, no UID; its
// domain alone.
TEST_F(ARMBoardTest, DeviceTreeHostBridge) {
  EXPECT_TRUE(entriesOfClass(*r, "IOACPIPlatformDevice").empty());
  auto bridges = entriesOfClass(*r, "IOPlatformDevice");
  ASSERT_EQ(bridges.size(), 1u);
  EXPECT_EQ(r->entry(bridges[0]).name, "pci0000:00");
  EXPECT_EQ(r->entry(bridges[0]).properties(), (Dictionary{{"_SEG", Number::uint32(0)}}));
  EXPECT_EQ(entriesOfClass(*r, "IOPCIDevice").size(), 2u);
}

// PCI directory names: functions in bus order, host bridges; other directory names are not PCI.
TEST(PCIAddressTest, ParsesFunctionAndHostBridgeNames) {
  auto f = parseFunctionName("0000:02:1f.3");
  ASSERT_TRUE(f);
  EXPECT_EQ(std::tie(f->domain, f->bus, f->device, f->function), std::make_tuple(0u, 2u, 0x1fu, 3u));
  EXPECT_TRUE(parseFunctionName("10000:e0:17.0"));  // a VMD domain has five digits
  for (const char* bad : {"0000:00:20.0", "0000:00:1f.8", "0000:00:1f", "pci_bus", "0000:000:1f.0", "0000:00:1f.3x"})
    EXPECT_FALSE(parseFunctionName(bad)) << bad;

  auto h = parseHostBridgeName("pci0000:40");
  ASSERT_TRUE(h);
  EXPECT_EQ(h->bus, 0x40u);
  for (const char* bad : {"pci0000", "0000:00", "pci_express", "pci0000:00:00"})
    EXPECT_FALSE(parseHostBridgeName(bad)) << bad;

  EXPECT_TRUE(*parseFunctionName("0000:00:1f.3") < *parseFunctionName("0000:01:00.0"));
}

// Without sys/class/pci_bus the host bridges are found from the functions sys/bus/pci/devices
// links to, and on a PC from the sys/devices/pciDDDD:BB folders too: the registry is the one the
// class folder gives, network controllers and framebuffers under their devices included.
struct BusFallbackRow {
  const char* name;
  const char* shape;
  std::vector<std::string> removed;
};

const BusFallbackRow kBusFallbackRows[] = {
    {"LaptopFromBusDevices", kLaptopShape, {"sys/class/pci_bus"}},
    {"DesktopFromBusDevices", kDesktopShape, {"sys/class/pci_bus"}},
    {"DesktopFromHostBridgeFolders", kDesktopShape, {"sys/class/pci_bus", "sys/bus/pci/devices"}},
    {"ServerFromBusDevices", kServerShape, {"sys/class/pci_bus"}},
    {"DeviceTreeBridgeFromBusDevices", kARMBoardShape, {"sys/class/pci_bus"}},
};

class PCIWithoutBusClass : public ::testing::TestWithParam<BusFallbackRow> {};

TEST_P(PCIWithoutBusClass, GivesTheSameRegistry) {
  const auto expected = planeLines(*buildLinuxRegistry(linuxFixture(GetParam().shape)));
  FixtureVariant variant(GetParam().shape, GetParam().removed);
  const auto registry = buildLinuxRegistry(variant.machine());
  ASSERT_FALSE(entriesOfClass(*registry, "IOPCIDevice").empty());
  EXPECT_EQ(planeLines(*registry), expected);
}

INSTANTIATE_TEST_SUITE_P(Fixtures, PCIWithoutBusClass, ::testing::ValuesIn(kBusFallbackRows), tvx::testing::RowName());

// A host bridge's folder that is a link (a capture that moved it) counts where it leads, every
// function below it found (the ACPI links, relative to the old place, lead nowhere now); one that
// leads outside the tree does not count at all.
TEST(PCIWithoutBusClass, BridgeFolderBehindALink) {
  const size_t functions = entriesOfClass(*buildLinuxRegistry(linuxFixture(kLaptopShape)), "IOPCIDevice").size();
  FixtureVariant moved(kLaptopShape, {"sys/class/pci_bus"});
  std::filesystem::create_directories(moved.machine() / "sys/elsewhere");
  std::filesystem::rename(moved.machine() / "sys/devices/pci0000:00", moved.machine() / "sys/elsewhere/pci0000:00");
  std::filesystem::create_directory_symlink("../elsewhere/pci0000:00", moved.machine() / "sys/devices/pci0000:00");
  EXPECT_EQ(entriesOfClass(*buildLinuxRegistry(moved.machine()), "IOPCIDevice").size(), functions);

  FixtureVariant outside(kLaptopShape, {"sys/class/pci_bus", "sys/devices/pci0000:00"});
  std::filesystem::create_directory_symlink("/", outside.machine() / "sys/devices/pci0000:00");
  EXPECT_TRUE(entriesOfClass(*buildLinuxRegistry(outside.machine()), "IOPCIDevice").empty());
}

// A bridge below a platform device is found only through the functions listed on the bus; a
// function folder copied flat into sys/bus/pci/devices lies below no bridge. Neither has a place.
TEST(PCIWithoutBusClassOrLinks, LeavesOutWhatNoBridgeHolds) {
  FixtureVariant deepBridge(kARMBoardShape, {"sys/class/pci_bus", "sys/bus/pci/devices"});
  EXPECT_TRUE(entriesOfClass(*buildLinuxRegistry(deepBridge.machine()), "IOPCIDevice").empty());

  FixtureVariant flat(kLaptopShape, {"sys/class/pci_bus", "sys/bus/pci/devices", "sys/devices/pci0000:00"},
                      {{"sys/bus/pci/devices/0000:00:02.0/vendor", "0x8086\n"},
                       {"sys/bus/pci/devices/0000:00:02.0/device", "0x0a2e\n"}});
  EXPECT_TRUE(entriesOfClass(*buildLinuxRegistry(flat.machine()), "IOPCIDevice").empty());
}

// A function belongs to the one bridge whose bus range holds its bus: a capture that keeps a copy
// of a function's folder below another bridge too (a server's keeps a card below three) lists it
// once, where its bus is.
TEST(PCIFunctionsOutsideTheBridgesRange, AreNoneOfItsFunctions) {
  const auto expected = planeLines(*buildLinuxRegistry(linuxFixture(kDesktopShape)));
  constexpr const char* kCopy = "sys/devices/pci0000:00/0000:00:01.1/0000:03:00.0/";  // the bridge holds bus 1 only
  FixtureVariant copied(kDesktopShape, {},
                        {{std::string(kCopy) + "vendor", "0x1077\n"},
                         {std::string(kCopy) + "device", "0x7322\n"},
                         {std::string(kCopy) + "class", "0x0c0600\n"}});
  EXPECT_EQ(planeLines(*buildLinuxRegistry(copied.machine())), expected);
}

// Configuration space bytes as sysfs's "config" holds them: `size` bytes, zero but for the
// little-endian fields given as (offset, value, width).
std::string configSpace(size_t size, std::initializer_list<std::tuple<size_t, uint32_t, size_t>> fields) {
  std::string bytes(size, '\0');
  for (const auto& [offset, value, width] : fields)
    for (size_t i = 0; i < width && offset + i < size; ++i) bytes[offset + i] = static_cast<char>(value >> (8 * i));
  return bytes;
}

constexpr const char* kGpu = "sys/devices/pci0000:00/0000:00:02.0/";
constexpr const char* kRootPort = "sys/devices/pci0000:00/0000:00:1c.0/";

// The laptop's GPU (a normal header) and root port (a bridge header) as their config files hold them.
const std::string kGpuConfig = configSpace(
    64,
    {{0x00, 0x8086, 2}, {0x02, 0x0a2e, 2}, {0x08, 0x09, 1}, {0x09, 0x030000, 3}, {0x2c, 0x106b, 2}, {0x2e, 0x011a, 2}});
const std::string kRootPortConfig = configSpace(64, {{0x00, 0x8086, 2},
                                                     {0x02, 0x9c90, 2},
                                                     {0x08, 0xe4, 1},
                                                     {0x09, 0x060400, 3},
                                                     {0x0e, 0x81, 1},
                                                     {0x19, 2, 1},
                                                     {0x1a, 2, 1}});

// Where an identifier's own file is missing (older kernels have no "revision"; captures lack
// others), the function's config space answers; the registry is the one the files give.
struct ConfigFallbackRow {
  const char* name;
  std::vector<std::string> removed;
  tvx::testing::TempTree::Files added;
};

const ConfigFallbackRow kConfigFallbackRows[] = {
    {"RevisionFromConfig", {std::string(kGpu) + "revision"}, {{std::string(kGpu) + "config", kGpuConfig}}},
    {"EveryIdentifierFromConfig",
     {std::string(kGpu) + "revision", std::string(kGpu) + "class", std::string(kGpu) + "vendor",
      std::string(kGpu) + "device", std::string(kGpu) + "subsystem_vendor", std::string(kGpu) + "subsystem_device"},
     {{std::string(kGpu) + "config", kGpuConfig}}},
    {"BridgeBusesFromConfig",
     {std::string(kRootPort) + "revision", std::string(kRootPort) + "class",
      std::string(kRootPort) + "secondary_bus_number", std::string(kRootPort) + "subordinate_bus_number"},
     {{std::string(kRootPort) + "config", kRootPortConfig}}},
};

class PCIIdentifiersFromConfig : public ::testing::TestWithParam<ConfigFallbackRow> {};

TEST_P(PCIIdentifiersFromConfig, GiveTheSameRegistry) {
  const auto expected = planeLines(*buildLinuxRegistry(linuxFixture(kLaptopShape)));
  FixtureVariant variant(kLaptopShape, GetParam().removed, GetParam().added);
  EXPECT_EQ(planeLines(*buildLinuxRegistry(variant.machine())), expected);
}

INSTANTIATE_TEST_SUITE_P(Fixtures, PCIIdentifiersFromConfig, ::testing::ValuesIn(kConfigFallbackRows),
                         tvx::testing::RowName());

// A config file shorter than a field (a capture's, or an unprivileged reader's 64 bytes) leaves
// that field out, never reading past the end; all ones is a function that is not there.
TEST(PCIIdentifiersFromShortConfig, LeaveOutWhatTheFileDoesNotHold) {
  FixtureVariant variant(kLaptopShape,
                         {std::string(kGpu) + "revision", std::string(kGpu) + "class",
                          std::string(kGpu) + "subsystem_vendor", std::string(kGpu) + "subsystem_device"},
                         {{std::string(kGpu) + "config", kGpuConfig.substr(0, 8)}});
  const auto registry = buildLinuxRegistry(variant.machine());
  EntryRef gpu = *childNamed(*registry, entriesOfClass(*registry, "IOACPIPlatformDevice")[0], "IGPU");
  for (const char* key : {"revision-id", "class-code", "subsystem-vendor-id", "subsystem-id"})
    EXPECT_EQ(property(*registry, gpu, key), nullptr) << key;
  EXPECT_EQ(*property(*registry, gpu, "vendor-id"), Value(le32Data(0x8086)));

  FixtureVariant absent(kLaptopShape, {std::string(kGpu) + "vendor", std::string(kGpu) + "device"},
                        {{std::string(kGpu) + "config", configSpace(64, {{0x00, 0xFFFFFFFF, 4}})}});
  const auto none = buildLinuxRegistry(absent.machine());
  EntryRef missing = *childNamed(*none, entriesOfClass(*none, "IOACPIPlatformDevice")[0], "IGPU");
  EXPECT_EQ(property(*none, missing, "vendor-id"), nullptr);
  EXPECT_EQ(property(*none, missing, "device-id"), nullptr);
}

}  // namespace
}  // namespace tvx::os::testing
