// SPDX-License-Identifier: MIT
// Snapshot folders as registry sources: the fixture machines, the merge of the two planes, the
// real capture, and folders whose dumps are broken.
#include "os/snapshot/registry_dumps.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <set>
#include <sstream>

#include "os/registry.h"
#include "os/registry_tree.h"
#include "os/snapshot/ioreg_text_writer.h"
#include "os/snapshot/snapshot_source.h"
#include "support/real_capture.h"
#include "support/scoped_source.h"
#include "support/temp_tree.h"

namespace tvx::os::snapshot {
namespace {

namespace fs = std::filesystem;

const fs::path kSnapshots = fs::path(TARVEX_FIXTURES_DIR) / "snapshots";

std::shared_ptr<Source> load(const fs::path& folder) {
  auto source = loadSnapshot(folder);
  EXPECT_TRUE(source.ok()) << source.refusal().describe();
  return source.ok() ? *source : nullptr;
}

size_t countMatching(const char* className) {
  io_iterator_t it = 0;
  if (IOServiceGetMatchingServices(kIOMasterPortDefault, IOServiceMatching(className), &it) != kIOReturnSuccess)
    return 0;
  size_t n = 0;
  while (io_object_t s = IOIteratorNext(it)) {
    ++n;
    IOObjectRelease(s);
  }
  IOObjectRelease(it);
  return n;
}

std::optional<Value> propertyOf(const char* className, const std::string& key) {
  io_service_t s = IOServiceGetMatchingService(kIOMasterPortDefault, IOServiceMatching(className));
  if (!s) return std::nullopt;
  auto v = IORegistryEntryCreateCFProperty(s, key, kCFAllocatorDefault, 0);
  IOObjectRelease(s);
  return v;
}

TEST(SnapshotRegistryTest, LaptopHasItsBatterySMCGraphicsAndBootROM) {
  testing::ScopedSource guard(load(kSnapshots / "laptop-battery-intel-gpu"));
  EXPECT_EQ(propertyOf("IOPlatformExpertDevice", "model"), Value(textData("MacBookPro11,1")));
  EXPECT_EQ(propertyOf("IOPMPowerSource", "Amperage"), Value(Number::sint32(-1500)));
  EXPECT_EQ(propertyOf("AppleSMC", "smc-version"), Value("2.16f68"));
  EXPECT_EQ(countMatching("AppleIntelFramebuffer"), 3u);
  EXPECT_EQ(countMatching("IOPCIDevice"), 4u);
  EXPECT_EQ(countMatching("IONetworkController"), 1u) << "taught by the class chain of the dump";

  io_registry_entry_t rom = IORegistryEntryFromPath(kIOMasterPortDefault, "IODeviceTree:/rom@0");
  ASSERT_NE(rom, 0u);
  EXPECT_EQ(IORegistryEntryCreateCFProperty(rom, "release-date", kCFAllocatorDefault, 0), Value(textData("10/31/13")));
  IOObjectRelease(rom);
}

// The platform expert is one entry in both planes: the device tree dump adds its plane, and the
// properties only that dump has.
TEST(SnapshotRegistryTest, BothPlanesShareTheEntriesTheyHaveInCommon) {
  testing::ScopedSource guard(load(kSnapshots / "laptop-battery-intel-gpu"));
  io_service_t expert = IOServiceGetMatchingService(kIOMasterPortDefault, IOServiceMatching("IOPlatformExpertDevice"));
  io_registry_entry_t rom = IORegistryEntryFromPath(kIOMasterPortDefault, "IODeviceTree:/rom@0");
  io_registry_entry_t treeParent = 0;
  ASSERT_EQ(IORegistryEntryGetParentEntry(rom, kIODeviceTreePlane, &treeParent), kIOReturnSuccess);
  EXPECT_EQ(treeParent, expert);
  uint64_t id = 0;
  IORegistryEntryGetRegistryEntryID(treeParent, &id);
  EXPECT_EQ(id, 0x100000110u);
  for (io_object_t h : {expert, rom, treeParent}) IOObjectRelease(h);
}

// An entry of both planes has a name in each: the device tree calls the platform expert "/", and
// its dump is printed, and its paths walked, by the device-tree names.
TEST(SnapshotRegistryTest, EachPlaneNamesItsEntriesByItsOwnNames) {
  auto source = load(kSnapshots / "intel-registry-only");
  ASSERT_NE(source, nullptr);
  const auto registry = source->registry();
  std::ostringstream service, deviceTree;
  writeIoregText(service, *registry, Plane::Service);
  writeIoregText(deviceTree, *registry, Plane::DeviceTree);
  EXPECT_NE(service.str().find("+-o iMac99,1  <class IOPlatformExpertDevice"), std::string::npos) << service.str();
  EXPECT_NE(deviceTree.str().find("+-o /  <class IOPlatformExpertDevice"), std::string::npos) << deviceTree.str();
  const auto cpu = registry->entryAtPath("IODeviceTree:/cpus/CPU1@2");
  ASSERT_TRUE(cpu);
  EXPECT_EQ(registry->entry(*cpu).entryID, 0x100000142u);
  const auto expert = registry->findByID(0x100000110);
  ASSERT_TRUE(expert);
  EXPECT_EQ(registry->entry(*expert).name, "iMac99,1") << "the entry's own name is the service plane's";
}

TEST(SnapshotRegistryTest, PrimaryEthernetInterfaceHangsBelowItsController) {
  testing::ScopedSource guard(load(kSnapshots / "laptop-battery-intel-gpu"));
  auto matching = IOServiceMatching("IOEthernetInterface");
  matching->insert_or_assign("IOPropertyMatch", Dictionary{{"IOPrimaryInterface", true}});
  io_service_t en0 = IOServiceGetMatchingService(kIOMasterPortDefault, matching);
  ASSERT_NE(en0, 0u);
  io_registry_entry_t controller = 0;
  ASSERT_EQ(IORegistryEntryGetParentEntry(en0, kIOServicePlane, &controller), kIOReturnSuccess);
  EXPECT_EQ(IORegistryEntryCreateCFProperty(controller, "IOMACAddress", kCFAllocatorDefault, 0),
            Value(Data({0x0a, 0x1b, 0x2c, 0x3d, 0x4e, 0x5f})));
  IOObjectRelease(controller);
  IOObjectRelease(en0);
}

TEST(SnapshotRegistryTest, DesktopHasTwoGPUsBehindABridgeAndNoBattery) {
  testing::ScopedSource guard(load(kSnapshots / "desktop-two-gpus-behind-bridge"));
  EXPECT_EQ(countMatching("IOPMPowerSource"), 0u);
  EXPECT_EQ(countMatching("AtiFbStub"), 3u);
  EXPECT_EQ(countMatching("IONDRVDevice"), 1u);
  // The AtiFbStub entries are the display nubs, not framebuffers: the one framebuffer is the
  // IONDRVFramebuffer.
  EXPECT_EQ(countMatching("IOFramebuffer"), 1u);
}

TEST(SnapshotRegistryTest, NoSMCMachineLacksOnlyTheSMC) {
  testing::ScopedSource guard(load(kSnapshots / "no-smc"));
  EXPECT_EQ(countMatching("AppleSMC"), 0u);
  EXPECT_EQ(countMatching("IOPMPowerSource"), 1u);
  EXPECT_EQ(countMatching("IOPlatformExpertDevice"), 1u);
}

// A snapshot folder of the test's own, written as the test goes.
class ScratchSnapshotTest : public ::testing::Test {
 protected:
  tvx::testing::TempTree tree;
  const fs::path folder = tree.root();
  void write(const char* name, std::string_view text) { tree.write(name, text); }
};

// A broken tree loads nothing and says which file and line; a value that is no ioreg value costs
// only its property, with a warning that names the file, line and column.
TEST_F(ScratchSnapshotTest, ABrokenDumpLoadsNothingAndNamesFileAndLine) {
  write("ioreg.txt", "+-o Root  <class IORegistryEntry, id 0x100000100>\n  | {\n  |   \"k\" = 1\n");
  auto loaded = loadSnapshot(folder);
  ASSERT_FALSE(loaded.ok());
  const std::string error = loaded.refusal().describe();
  EXPECT_NE(error.find("ioreg.txt: line 3: "), std::string::npos) << error;

  write("ioreg.txt",
        "+-o Root  <class IORegistryEntry, id 0x100000100>\n  | {\n  |   \"k\" = <0\n  |   \"j\" = 2\n  | }\n");
  std::vector<Refusal> warnings;
  auto redacted = loadSnapshot(folder, &warnings);
  ASSERT_TRUE(redacted.ok()) << redacted.refusal().describe();
  EXPECT_EQ((*redacted)->registry()->entry(0).properties(), (Dictionary{{"j", Number::sint32(2)}}));
  ASSERT_EQ(warnings.size(), 1u);
  EXPECT_NE(warnings[0].describe().find("ioreg.txt: line 3: column 14: "), std::string::npos) << warnings[0].describe();
}

// An ID that comes again below another parent is the same entry with one more parent; one that
// would sit below itself is refused.
TEST_F(ScratchSnapshotTest, AnEntryMayHaveSeveralParentsButNoLoop) {
  write("ioreg.txt",
        "+-o Root  <class IORegistryEntry, id 0x100000100>\n"
        "  +-o A  <class IOService, id 0x100000200>\n"
        "  | +-o HID  <class IOHIDSystem, id 0x100000300>\n"
        "  +-o B  <class IOService, id 0x100000400>\n"
        "    +-o HID  <class IOHIDSystem, id 0x100000300>\n");
  auto loaded = loadSnapshot(folder);
  ASSERT_TRUE(loaded.ok()) << loaded.refusal().describe();
  auto source = *loaded;
  const auto& registry = *source->registry();
  auto hid = registry.findByID(0x100000300);
  ASSERT_TRUE(hid);
  EXPECT_EQ(registry.entry(*registry.parent(*hid, Plane::Service)).name, "A");
  EXPECT_EQ(registry.children(*registry.findByID(0x100000400), Plane::Service), std::vector<Registry::EntryRef>{*hid});
  EXPECT_EQ(registry.order(Plane::Service).size(), 4u) << "listed once";

  write("ioreg.txt",
        "+-o Root  <class IORegistryEntry, id 0x100000100>\n"
        "  +-o A  <class IOService, id 0x100000200>\n"
        "    +-o B  <class IOService, id 0x100000400>\n"
        "      +-o A  <class IOService, id 0x100000200>\n");
  auto looping = loadSnapshot(folder);
  ASSERT_FALSE(looping.ok());
  const std::string error = looping.refusal().describe();
  EXPECT_NE(error.find("ioreg.txt"), std::string::npos) << error;
  EXPECT_NE(error.find("loop"), std::string::npos) << error;
}

// An ID that comes again on an entry of another name or class names another entry: both are
// kept, each with its properties, the second with an ID of its own, in the text and in the tree
// read whole alike.
TEST_F(ScratchSnapshotTest, AnotherEntryThatRepeatsAnIDIsKeptBesideTheFirst) {
  const std::string text =
      "+-o Root  <class IORegistryEntry, id 0x100000100>\n"
      "  +-o A  <class IOService, id 0x100000200>\n"
      "  |   {\n"
      "  |     \"first\" = Yes\n"
      "  |   }\n"
      "  +-o GFX0  <class IOPCIDevice, id 0x100000200>\n"
      "      {\n"
      "        \"second\" = Yes\n"
      "      }\n";
  write("ioreg.txt", text);
  auto loaded = loadSnapshot(folder);
  ASSERT_TRUE(loaded.ok()) << loaded.refusal().describe();
  const auto& registry = *(*loaded)->registry();
  EXPECT_EQ(registry.order(Plane::Service).size(), 3u) << "Root and both entries";
  auto first = registry.findByID(0x100000200);
  ASSERT_TRUE(first);
  EXPECT_EQ(registry.entry(*first).name, "A");
  EXPECT_TRUE(registry.entry(*first).properties().count("first"));
  auto gpu = registry.entryAtPath("IOService:/GFX0");
  ASSERT_TRUE(gpu);
  EXPECT_NE(registry.entry(*gpu).entryID, 0x100000200u);
  EXPECT_TRUE(registry.entry(*gpu).properties().count("second"));

  auto parsed = parseIoregDump(text);
  ASSERT_TRUE(parsed.ok()) << parsed.refusal().describe();
  RegistryBuilder builder;
  ASSERT_TRUE(installPlane(builder, std::move(*parsed), Plane::Service).ok());
  const auto whole = std::move(builder).build();
  EXPECT_EQ(whole->order(Plane::Service).size(), 3u);
}

// `ioreg -r` prints the subtree of each match, one inside another's too: read back, the second
// printing is the same entry, and Root, which only holds the paste's tops, is no parent of it.
TEST_F(ScratchSnapshotTest, ASubtreePastedAgainGainsNoParent) {
  write("ioreg.txt",
        "+-o A  <class IOService, id 0x100000200>\n"
        "  +-o B  <class IOService, id 0x100000300>\n"
        "+-o B  <class IOService, id 0x100000300>\n");
  auto loaded = loadSnapshot(folder);
  ASSERT_TRUE(loaded.ok()) << loaded.refusal().describe();
  const auto& registry = *(*loaded)->registry();
  const auto a = registry.findByID(0x100000200), b = registry.findByID(0x100000300);
  ASSERT_TRUE(a && b);
  EXPECT_EQ(registry.children(registry.root(), Plane::Service), std::vector<Registry::EntryRef>{*a});
  EXPECT_EQ(registry.parent(*b, Plane::Service), a);
}

TEST_F(ScratchSnapshotTest, AFolderWithoutDumpsHasNoRegistry) {
  write("sysctl.txt", "hw.ncpu: 1\n");
  auto loaded = loadSnapshot(folder);
  ASSERT_TRUE(loaded.ok()) << loaded.refusal().describe();
  auto source = *loaded;
  testing::ScopedSource guard(source);
  io_iterator_t it = 0;
  EXPECT_EQ(IOServiceGetMatchingServices(kIOMasterPortDefault, IOServiceMatching("IOService"), &it), kIOReturnNoDevice);
  EXPECT_EQ(IORegistryEntryFromPath(kIOMasterPortDefault, "IODeviceTree:/rom@0"), 0u);
}

// A folder's plist dump wins over its text dump (which gives only class chains then), and either
// plane's dump may be in either form.
TEST_F(ScratchSnapshotTest, PlistDumpIsPreferredAndJoinsATextDeviceTree) {
  write("ioreg.plist", R"(<?xml version="1.0" encoding="UTF-8"?><plist version="1.0"><dict>
    <key>IORegistryEntryName</key><string>Root</string><key>IOObjectClass</key><string>IORegistryEntry</string>
    <key>IORegistryEntryID</key><integer>4294967552</integer>
    <key>IORegistryEntryChildren</key><array><dict>
      <key>IORegistryEntryName</key><string>Mac-1,1</string><key>IOObjectClass</key><string>IOPlatformExpertDevice</string>
      <key>IORegistryEntryID</key><integer>4294967568</integer><key>model</key><data>TWFjLTEsMQA=</data>
    </dict></array></dict></plist>)");
  write("ioreg.txt",
        "+-o Root  <class IORegistryEntry, id 0x100000100>\n"
        "  +-o Text-1,1  <class IOPlatformExpertDevice, id 0x100000110>\n"
        "      {\n        \"model\" = <\"Text-1,1\">\n      }\n");
  write("devicetree.txt",
        "+-o Root  <class IORegistryEntry, id 0x100000100>\n"
        "  +-o Mac-1,1  <class IOPlatformExpertDevice, id 0x100000110>\n"
        "    +-o rom@0  <class IOService, id 0x100000120>\n"
        "        {\n          \"version\" = <\"R1\">\n        }\n");
  auto loaded = loadSnapshot(folder);
  ASSERT_TRUE(loaded.ok()) << loaded.refusal().describe();
  auto source = *loaded;
  testing::ScopedSource guard(source);
  EXPECT_EQ(propertyOf("IOPlatformExpertDevice", "model"), Value(textData("Mac-1,1")));
  io_registry_entry_t rom = IORegistryEntryFromPath(kIOMasterPortDefault, "IODeviceTree:/rom@0");
  ASSERT_NE(rom, 0u);
  EXPECT_EQ(IORegistryEntryCreateCFProperty(rom, "version", kCFAllocatorDefault, 0), Value(textData("R1")));
  IOObjectRelease(rom);
}

// The class chains of an `ioreg -i` text go onto the plist's entries of the same IDs; an ID whose
// class differs there (another boot's capture) keeps what the plist says.
TEST(SnapshotRegistryTest, ClassChainsOfTheTextGoOntoThePlistsEntriesByID) {
  const std::string wifiChain =
      "OSObject:IORegistryEntry:IOService:IONetworkInterface:IOEthernetInterface:IO80211Interface:AcmeWiFiInterface";
  ParsedTree plist;
  plist.entries = {{"IORegistryEntry", "Root", {}, 0x100000100, {}, {1, 2, 3}},
                   {"AcmeWiFiInterface", "en0", {}, 0x100000500, {}, {}},
                   {"AcmeDriver", "driver", {}, 0x100000600, {}, {}},
                   {"AcmeNub", "nub", {}, std::nullopt, {}, {}}};
  ParsedTree text;
  text.entries = {{"OSObject:IORegistryEntry", "Root", {}, 0x100000100, {}, {1, 2}},
                  {wifiChain, "en0", {}, 0x100000500, {}, {}},
                  {"OSObject:IORegistryEntry:IOService:OtherDriver", "driver", {}, 0x100000600, {}, {}}};
  plist.tops = {0};
  mergeClassChains(plist, text);
  EXPECT_EQ(plist.entries[1].classChain, wifiChain);
  EXPECT_EQ(plist.entries[2].classChain, "AcmeDriver");
  EXPECT_EQ(plist.entries[3].classChain, "AcmeNub");

  RegistryBuilder builder;
  ASSERT_TRUE(installPlane(builder, std::move(plist), Plane::Service).ok());
  auto registry = std::move(builder).build();
  EXPECT_TRUE(registry->conformsTo("AcmeWiFiInterface", "IOEthernetInterface"));
  EXPECT_FALSE(registry->conformsTo("AcmeDriver", "OtherDriver"));
}

// The whole IOService plane of a real laptop loads, every entry of it.
TEST(SnapshotRegistryTest, LoadsTheWholeRealCapture) {
  TARVEX_SKIP_WITHOUT_CAPTURE();
  tvx::testing::RealCaptureFolder folder;
  // Entries with several parents are printed below each; they are one entry.
  std::ifstream in(tvx::testing::kRealCaptureFile);
  std::set<std::string> ids;
  for (std::string line; std::getline(in, line);) {
    size_t at = line.find(", id 0x");
    if (line.find("+-o ") != std::string::npos && at != std::string::npos)
      ids.insert(line.substr(at, line.find(',', at + 2) - at));
  }

  auto loaded = loadSnapshot(folder.root());
  ASSERT_TRUE(loaded.ok()) << loaded.refusal().describe();
  auto source = *loaded;
  testing::ScopedSource guard(source);
  EXPECT_EQ(source->registry()->order(Plane::Service).size(), ids.size());
  EXPECT_EQ(propertyOf("IOPMPowerSource", "Amperage"), Value(Number::sint32(-1104)));
  EXPECT_EQ(countMatching("AppleSMC"), 1u);
  EXPECT_EQ(countMatching("IOPlatformExpertDevice"), 1u);
}

}  // namespace
}  // namespace tvx::os::snapshot
