// SPDX-License-Identifier: MIT
// The registry calls against a small built tree: matching, order, paths, names, relatives,
// handle accounting and injected faults.
#include "os/registry.h"

#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <string>
#include <thread>
#include <vector>

#include "os/fault_injection.h"
#include "os/registry_tree.h"
#include "support/scoped_source.h"

namespace tvx::os {
namespace {

// Root
// +-o MacBookPro11,1 (IOPlatformExpertDevice)
//   +-o AppleACPIPCI PCI0@0 (class AppleACPIPCI)
//   | +-o GFX0@2 (IOPCIDevice, vendor 0x8086)
//   | | +-o AppleIntelFramebuffer@0
//   | | +-o AppleIntelFramebuffer@1
//   | +-o XHC1@14 (IOPCIDevice, vendor 0x8086, device 0x9c31)
//   +-o AppleSmartBattery (class AppleSmartBattery)
//   +-o en0 (IOEthernetInterface, IOPrimaryInterface = Yes)
// IODeviceTree: Root / rom@0 ; PCI0 is also in the device tree under Root.
struct Tree {
  std::shared_ptr<Source> source = std::make_shared<Source>();
  uint64_t gfxID = 0;

  Tree() {
    RegistryBuilder b;
    auto expert = b.add(b.root(), "IOPlatformExpertDevice", "MacBookPro11,1", {{"model", textData("MacBookPro11,1")}});
    auto pci0 = b.add(expert, "AppleACPIPCI", "PCI0", {}, "0");
    auto gfx = b.add(pci0, "IOPCIDevice", "GFX0", {{"vendor-id", le32Data(0x8086)}, {"device-id", le32Data(0x0a2e)}},
                     "2", Plane::Service, 0x1000002a0);
    gfxID = 0x1000002a0;
    b.add(gfx, "AppleIntelFramebuffer", "AppleIntelFramebuffer", {}, "0");
    b.add(gfx, "AppleIntelFramebuffer", "AppleIntelFramebuffer", {}, "1");
    b.add(pci0, "IOPCIDevice", "XHC1",
          {{"vendor-id", le32Data(0x8086)}, {"device-id", le32Data(0x9c31)}, {"class-code", Number::uint32(0x0c0330)}},
          "14");
    b.add(expert, "AppleSmartBattery", "AppleSmartBattery", {{"CycleCount", Number::sint64(42)}});
    b.add(expert, "IOEthernetInterface", "en0", {{"IOPrimaryInterface", true}});
    b.add(b.root(), "IOService", "rom", {{"version", textData("MBP111.88Z")}}, "0", Plane::DeviceTree);
    b.attach(b.root(), pci0, Plane::DeviceTree);
    source->setRegistry(std::move(b).build());
  }
};

class RegistryTest : public ::testing::Test {
 protected:
  Tree tree;
  testing::ScopedSource guard{tree.source};
  faults::ScopedFaults faultGuard;
  HandleAccounts before = handleAccounts();

  void TearDown() override {
    HandleAccounts after = handleAccounts();
    EXPECT_EQ(after.outstanding, before.outstanding) << "a handle leaked";
    EXPECT_EQ(after.deadReleases, before.deadReleases) << "a handle was released that was not live";
  }

  // The names of every service a dictionary matches, in iterator order; releases what it got.
  static std::vector<std::string> namesMatching(MatchingDictionary matching) {
    io_iterator_t it = 0;
    EXPECT_EQ(IOServiceGetMatchingServices(kIOMasterPortDefault, std::move(matching), &it), kIOReturnSuccess);
    std::vector<std::string> names;
    while (io_object_t s = IOIteratorNext(it)) {
      io_name_t name;
      EXPECT_EQ(IORegistryEntryGetName(s, name), kIOReturnSuccess);
      names.emplace_back(name);
      IOObjectRelease(s);
    }
    IOObjectRelease(it);
    return names;
  }

  static MatchingDictionary withProperties(const char* className, Value properties) {
    auto m = IOServiceMatching(className);
    m->insert_or_assign("IOPropertyMatch", std::move(properties));
    return m;
  }
};

using Names = std::vector<std::string>;

// A class matches itself and its subclasses, in registry order (depth first, siblings together).
TEST_F(RegistryTest, MatchesClassAndSubclassesInRegistryOrder) {
  struct Row {
    const char* className;
    Names expected;
  } rows[] = {
      {"IOPCIDevice", {"GFX0", "XHC1"}},
      {"IOPMPowerSource", {"AppleSmartBattery"}},
      {"IONetworkInterface", {"en0"}},
      {"IOFramebuffer", {"AppleIntelFramebuffer", "AppleIntelFramebuffer"}},
      {"IOService",
       {"MacBookPro11,1", "PCI0", "GFX0", "AppleIntelFramebuffer", "AppleIntelFramebuffer", "XHC1", "AppleSmartBattery",
        "en0"}},
      {"AppleSMC", {}},
  };
  for (const auto& row : rows)
    EXPECT_EQ(namesMatching(IOServiceMatching(row.className)), row.expected) << row.className;
}

// "IOPropertyMatch": every listed property must be equal; data byte for byte, numbers by value
// whatever their kind; an array lists alternative sets.
TEST_F(RegistryTest, MatchesByPropertyValues) {
  struct Row {
    const char* name;
    Value properties;
    Names expected;
  } rows[] = {
      {"data byte for byte", Dictionary{{"device-id", le32Data(0x9c31)}}, {"XHC1"}},
      {"all must hold", Dictionary{{"vendor-id", le32Data(0x8086)}, {"device-id", le32Data(0x0a2e)}}, {"GFX0"}},
      {"shared value matches both", Dictionary{{"vendor-id", le32Data(0x8086)}}, {"GFX0", "XHC1"}},
      {"data of other length differs", Dictionary{{"vendor-id", Data({0x86, 0x80})}}, {}},
      {"number of another kind", Dictionary{{"class-code", Number::sint64(0x0c0330)}}, {"XHC1"}},
      {"number is not data", Dictionary{{"class-code", le32Data(0x0c0330)}}, {}},
      {"missing property", Dictionary{{"no-such-key", true}}, {}},
      {"array of alternatives",
       Array{Dictionary{{"device-id", le32Data(0x0a2e)}}, Dictionary{{"device-id", le32Data(0x9c31)}}},
       {"GFX0", "XHC1"}},
      {"not a dictionary", Value("vendor-id"), {}},
  };
  for (auto& row : rows)
    EXPECT_EQ(namesMatching(withProperties("IOPCIDevice", row.properties)), row.expected) << row.name;
  EXPECT_EQ(namesMatching(withProperties("IOEthernetInterface", Dictionary{{"IOPrimaryInterface", true}})),
            Names{"en0"});
}

// "IORegistryEntryID" names one entry, found by its ID; the class and properties asked beside it
// must hold too.
TEST_F(RegistryTest, MatchesTheEntryOfAnID) {
  auto withClass = [](uint64_t id, const char* className) {
    auto m = IORegistryEntryIDMatching(id);
    m->insert_or_assign("IOProviderClass", Value(className));
    return m;
  };
  struct Row {
    const char* name;
    MatchingDictionary matching;
    Names expected;
  } rows[] = {
      {"the ID alone", IORegistryEntryIDMatching(tree.gfxID), {"GFX0"}},
      {"the ID and its class", withClass(tree.gfxID, "IOPCIDevice"), {"GFX0"}},
      {"the ID and another class", withClass(tree.gfxID, "IOPMPowerSource"), {}},
      {"an ID no entry holds", IORegistryEntryIDMatching(tree.gfxID + 0x1000), {}},
  };
  for (auto& row : rows) EXPECT_EQ(namesMatching(row.matching), row.expected) << row.name;
}

TEST_F(RegistryTest, SingleServiceLookupAnswersTheFirstMatchOrZero) {
  io_service_t s = IOServiceGetMatchingService(kIOMasterPortDefault, IOServiceMatching("IOPCIDevice"));
  ASSERT_NE(s, 0u);
  uint64_t id = 0;
  EXPECT_EQ(IORegistryEntryGetRegistryEntryID(s, &id), kIOReturnSuccess);
  EXPECT_EQ(id, tree.gfxID);
  EXPECT_EQ(IOObjectCopyClass(s), "IOPCIDevice");
  IOObjectRelease(s);
  EXPECT_EQ(IOServiceGetMatchingService(kIOMasterPortDefault, IOServiceMatching("AppleSMC")), 0u);
  EXPECT_EQ(IOServiceGetMatchingService(kIOMasterPortDefault, nullptr), 0u);
}

TEST_F(RegistryTest, MasterPortComesFromTheBootstrapPortAndServesLookups) {
  mach_port_t port = 0;
  ASSERT_EQ(IOMasterPort(bootstrap_port, &port), KERN_SUCCESS);
  EXPECT_NE(port, 0u);
  io_service_t s = IOServiceGetMatchingService(port, IOServiceMatching("AppleSmartBattery"));
  EXPECT_NE(s, 0u);
  IOObjectRelease(s);
  EXPECT_EQ(IOMasterPort(bootstrap_port, nullptr), KERN_INVALID_ARGUMENT);
  EXPECT_EQ(IOServiceGetMatchingService(port + 1, IOServiceMatching("AppleSmartBattery")), 0u);
}

// Paths name a plane and then entries by name, with or without "@location".
TEST_F(RegistryTest, FindsEntriesByPath) {
  struct Row {
    const char* path;
    const char* expectedName;  // nullptr: no entry
  } rows[] = {
      {"IODeviceTree:/rom@0", "rom"},
      {"IODeviceTree:/rom", "rom"},
      {"IODeviceTree:/rom@1", nullptr},
      {"IODeviceTree:/PCI0@0", "PCI0"},
      {"IOService:/", "MacBookPro11,1"},
      {"IOService:/PCI0@0/XHC1@14", "XHC1"},
      {"IOService:/MacBookPro11,1/PCI0@0/XHC1@14", "XHC1"},
      {"IOService:/MacBookPro11,1/PCI0/GFX0/", "GFX0"},
      {"IOService:/rom@0", nullptr},
      {"IOPower:/rom@0", nullptr},
      {"/rom@0", nullptr},
      {"IODeviceTree:rom@0", nullptr},
      {"", nullptr},
  };
  for (const auto& row : rows) {
    io_registry_entry_t e = IORegistryEntryFromPath(kIOMasterPortDefault, row.path);
    if (!row.expectedName) {
      EXPECT_EQ(e, 0u) << row.path;
      continue;
    }
    ASSERT_NE(e, 0u) << row.path;
    io_name_t name;
    EXPECT_EQ(IORegistryEntryGetName(e, name), kIOReturnSuccess) << row.path;
    EXPECT_STREQ(name, row.expectedName) << row.path;
    IOObjectRelease(e);
  }
  EXPECT_EQ(IORegistryEntryFromPath(kIOMasterPortDefault, nullptr), 0u);
}

TEST_F(RegistryTest, PropertiesAreCopiesOfTheEntrysValues) {
  io_registry_entry_t rom = IORegistryEntryFromPath(kIOMasterPortDefault, "IODeviceTree:/rom@0");
  ASSERT_NE(rom, 0u);
  std::shared_ptr<Dictionary> props;
  ASSERT_EQ(IORegistryEntryCreateCFProperties(rom, &props, kCFAllocatorDefault, 0), kIOReturnSuccess);
  ASSERT_TRUE(props);
  EXPECT_EQ(props->at("version"), Value(textData("MBP111.88Z")));
  props->clear();
  EXPECT_EQ(IORegistryEntryCreateCFProperty(rom, "version", kCFAllocatorDefault, 0), Value(textData("MBP111.88Z")));
  EXPECT_EQ(IORegistryEntryCreateCFProperty(rom, "release-date", kCFAllocatorDefault, 0), std::nullopt);
  EXPECT_EQ(IORegistryEntryCreateCFProperties(rom, nullptr, kCFAllocatorDefault, 0), kIOReturnBadArgument);
  IOObjectRelease(rom);
}

// Parents and first children per plane; an entry in both planes has a parent in each.
TEST_F(RegistryTest, WalksToParentsAndChildrenInAPlane) {
  io_registry_entry_t gfx = IORegistryEntryFromPath(kIOMasterPortDefault, "IOService:/MacBookPro11,1/PCI0/GFX0");
  ASSERT_NE(gfx, 0u);
  io_registry_entry_t parent = 0, child = 0, none = 0;
  ASSERT_EQ(IORegistryEntryGetParentEntry(gfx, kIOServicePlane, &parent), kIOReturnSuccess);
  io_name_t name;
  IORegistryEntryGetName(parent, name);
  EXPECT_STREQ(name, "PCI0");
  ASSERT_EQ(IORegistryEntryGetChildEntry(gfx, kIOServicePlane, &child), kIOReturnSuccess);
  IORegistryEntryGetName(child, name);
  EXPECT_STREQ(name, "AppleIntelFramebuffer");
  EXPECT_EQ(IORegistryEntryGetChildEntry(child, kIOServicePlane, &none), kIOReturnNoDevice);
  EXPECT_EQ(IORegistryEntryGetParentEntry(gfx, kIODeviceTreePlane, &none), kIOReturnNoDevice);
  EXPECT_EQ(IORegistryEntryGetParentEntry(gfx, "IOPower", &none), kIOReturnBadArgument);
  EXPECT_EQ(IORegistryEntryGetParentEntry(gfx, kIOServicePlane, nullptr), kIOReturnBadArgument);

  io_registry_entry_t pciInTree = 0, treeParent = 0;
  ASSERT_EQ(IORegistryEntryGetParentEntry(gfx, kIOServicePlane, &pciInTree), kIOReturnSuccess);
  ASSERT_EQ(IORegistryEntryGetParentEntry(pciInTree, kIODeviceTreePlane, &treeParent), kIOReturnSuccess);
  IORegistryEntryGetName(treeParent, name);
  EXPECT_STREQ(name, "Root");
  EXPECT_EQ(IORegistryEntryGetParentEntry(treeParent, kIOServicePlane, &none), kIOReturnNoDevice);
  EXPECT_EQ(none, 0u);
  for (io_object_t h : {gfx, parent, child, pciInTree, treeParent}) IOObjectRelease(h);
}

TEST_F(RegistryTest, NamesLongerThanTheBufferAreCutAndTerminated) {
  RegistryBuilder b;
  std::string longName(300, 'n');
  b.add(b.root(), "AppleSMC", longName);
  auto source = std::make_shared<Source>();
  source->setRegistry(std::move(b).build());
  testing::ScopedSource other(source);

  io_service_t smc = IOServiceGetMatchingService(kIOMasterPortDefault, IOServiceMatching("AppleSMC"));
  ASSERT_NE(smc, 0u);
  io_name_t name;
  std::memset(name, 'x', sizeof name);
  ASSERT_EQ(IORegistryEntryGetName(smc, name), kIOReturnSuccess);
  EXPECT_EQ(std::string(name), longName.substr(0, 127));
  IOObjectRelease(smc);
}

// Handles: 0 is none, one entry keeps one handle while it has references, a release of a handle
// that is not live is refused and counted.
TEST_F(RegistryTest, CountsReferencesAndDeadReleases) {
  io_service_t first = IOServiceGetMatchingService(kIOMasterPortDefault, IOServiceMatching("AppleSmartBattery"));
  io_service_t second = IOServiceGetMatchingService(kIOMasterPortDefault, IOServiceMatching("IOPMPowerSource"));
  ASSERT_NE(first, 0u);
  EXPECT_EQ(first, second);
  EXPECT_EQ(handleAccounts().outstanding, before.outstanding + 2);
  EXPECT_EQ(IOObjectRelease(first), KERN_SUCCESS);
  EXPECT_EQ(IOObjectCopyClass(first), "AppleSmartBattery") << "still referenced once";
  EXPECT_EQ(IOObjectRelease(second), KERN_SUCCESS);
  EXPECT_EQ(IOObjectCopyClass(first), std::nullopt);

  EXPECT_NE(IOObjectRelease(first), KERN_SUCCESS);
  EXPECT_NE(IOObjectRelease(0), KERN_SUCCESS);
  EXPECT_EQ(handleAccounts().deadReleases, before.deadReleases + 2);
  before.deadReleases += 2;  // the two bad releases above were the point of this test
}

TEST_F(RegistryTest, HandlesOutliveASwitchOfTheActiveSource) {
  io_service_t battery = IOServiceGetMatchingService(kIOMasterPortDefault, IOServiceMatching("AppleSmartBattery"));
  ASSERT_NE(battery, 0u);
  {
    testing::ScopedSource empty(std::make_shared<Source>());
    EXPECT_EQ(IOServiceGetMatchingService(kIOMasterPortDefault, IOServiceMatching("AppleSmartBattery")), 0u);
    io_iterator_t it = 0;
    EXPECT_EQ(IOServiceGetMatchingServices(kIOMasterPortDefault, IOServiceMatching("IOService"), &it),
              kIOReturnNoDevice);
    EXPECT_EQ(IORegistryEntryCreateCFProperty(battery, "CycleCount", kCFAllocatorDefault, 0),
              Value(Number::sint64(42)));
  }
  IOObjectRelease(battery);
}

TEST_F(RegistryTest, EntryCallsRefuseIteratorsAndDeadHandles) {
  io_iterator_t it = 0;
  ASSERT_EQ(IOServiceGetMatchingServices(kIOMasterPortDefault, IOServiceMatching("IOPCIDevice"), &it),
            kIOReturnSuccess);
  io_name_t name;
  EXPECT_EQ(IORegistryEntryGetName(it, name), kIOReturnBadArgument);
  EXPECT_EQ(IOObjectCopyClass(it), "IOUserIterator");
  EXPECT_EQ(IOIteratorNext(0), 0u);
  IOObjectRelease(it);
  EXPECT_EQ(IOIteratorNext(it), 0u);
  uint64_t id = 0;
  EXPECT_EQ(IORegistryEntryGetRegistryEntryID(0x7fffffff, &id), kIOReturnBadArgument);
  EXPECT_EQ(IOServiceGetMatchingServices(kIOMasterPortDefault, nullptr, &it), kIOReturnBadArgument);
}

// Several threads may look up and release at once; the accounts stay exact.
TEST_F(RegistryTest, ConcurrentLookupsKeepTheAccountsExact) {
  std::vector<std::thread> threads;
  std::vector<size_t> seen(8, 0);
  for (size_t t = 0; t < seen.size(); ++t)
    threads.emplace_back([&seen, t] {
      for (int round = 0; round < 200; ++round) {
        io_iterator_t it = 0;
        if (IOServiceGetMatchingServices(kIOMasterPortDefault, IOServiceMatching("IOService"), &it) != 0) continue;
        while (io_object_t s = IOIteratorNext(it)) {
          ++seen[t];
          IOObjectRelease(s);
        }
        IOObjectRelease(it);
      }
    });
  for (auto& th : threads) th.join();
  for (size_t n : seen) EXPECT_EQ(n, 200u * 8u);
}

// Every call fails with the injected status: statuses come back as they are, handles as 0,
// values as nothing.
TEST_F(RegistryTest, InjectedFaultsMakeEachCallFail) {
  constexpr int32_t kStatus = kIOReturnNotPermitted;
  io_registry_entry_t gfx = IORegistryEntryFromPath(kIOMasterPortDefault, "IOService:/MacBookPro11,1/PCI0/GFX0");
  ASSERT_NE(gfx, 0u);
  io_iterator_t it = 0;
  ASSERT_EQ(IOServiceGetMatchingServices(kIOMasterPortDefault, IOServiceMatching("IOPCIDevice"), &it), 0);

  struct Row {
    faults::Call call;
    std::function<bool()> failedAsInjected;
  } rows[] = {
      {faults::Call::IOMasterPort,
       [] {
         mach_port_t p;
         return IOMasterPort(bootstrap_port, &p) == kStatus;
       }},
      {faults::Call::IOServiceMatching, [] { return IOServiceMatching("IOService") == nullptr; }},
      {faults::Call::IOServiceGetMatchingService,
       [] { return IOServiceGetMatchingService(0, IOServiceMatching("IOService")) == 0; }},
      {faults::Call::IOServiceGetMatchingServices,
       [] {
         io_iterator_t i = 0;
         return IOServiceGetMatchingServices(0, IOServiceMatching("IOService"), &i) == kStatus && i == 0;
       }},
      {faults::Call::IOIteratorNext, [&] { return IOIteratorNext(it) == 0; }},
      {faults::Call::IORegistryEntryFromPath, [] { return IORegistryEntryFromPath(0, "IODeviceTree:/rom@0") == 0; }},
      {faults::Call::IORegistryEntryCreateCFProperties,
       [&] {
         std::shared_ptr<Dictionary> d;
         return IORegistryEntryCreateCFProperties(gfx, &d, nullptr, 0) == kStatus && !d;
       }},
      {faults::Call::IORegistryEntryCreateCFProperty,
       [&] { return !IORegistryEntryCreateCFProperty(gfx, "vendor-id", nullptr, 0); }},
      {faults::Call::IORegistryEntryGetParentEntry,
       [&] {
         io_registry_entry_t p = 0;
         return IORegistryEntryGetParentEntry(gfx, kIOServicePlane, &p) == kStatus && p == 0;
       }},
      {faults::Call::IORegistryEntryGetChildEntry,
       [&] {
         io_registry_entry_t c = 0;
         return IORegistryEntryGetChildEntry(gfx, kIOServicePlane, &c) == kStatus && c == 0;
       }},
      {faults::Call::IORegistryEntryGetName,
       [&] {
         io_name_t n;
         return IORegistryEntryGetName(gfx, n) == kStatus;
       }},
      {faults::Call::IORegistryEntryGetRegistryEntryID,
       [&] {
         uint64_t id = 0;
         return IORegistryEntryGetRegistryEntryID(gfx, &id) == kStatus;
       }},
      {faults::Call::IOObjectCopyClass, [&] { return !IOObjectCopyClass(gfx); }},
  };
  for (auto& row : rows) {
    faults::inject(row.call, kStatus, 0, 1);
    EXPECT_TRUE(row.failedAsInjected()) << "call " << static_cast<int>(row.call);
    faults::clearAll();
  }
  // After the one injected failure the iterator still yields its first entry.
  io_object_t first = IOIteratorNext(it);
  EXPECT_NE(first, 0u);
  for (io_object_t h : {first, it, gfx}) IOObjectRelease(h);
}

TEST_F(RegistryTest, FaultsCanLetCallsThroughFirst) {
  faults::inject(faults::Call::IORegistryEntryFromPath, kIOReturnError, 1, 1);
  io_registry_entry_t first = IORegistryEntryFromPath(0, "IODeviceTree:/rom@0");
  EXPECT_NE(first, 0u);
  EXPECT_EQ(IORegistryEntryFromPath(0, "IODeviceTree:/rom@0"), 0u);
  io_registry_entry_t third = IORegistryEntryFromPath(0, "IODeviceTree:/rom@0");
  EXPECT_EQ(third, first);
  IOObjectRelease(first);
  IOObjectRelease(third);
}

}  // namespace
}  // namespace tvx::os
