// SPDX-License-Identifier: MIT
// The registry tree and its builder: IDs, planes, the class hierarchy and registry order.
#include "os/registry_tree.h"

#include <gtest/gtest.h>

#include <initializer_list>
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

namespace tvx::os {
namespace {

TEST(RegistryTreeTest, EntriesGetUniqueIDsAndKeepTheGivenOnes) {
  RegistryBuilder b;
  auto given = b.add(b.root(), "IOService", "given", {}, std::nullopt, Plane::Service, 0x100000101);
  auto made = b.add(b.root(), "IOService", "made");
  EXPECT_EQ(b.findByID(0x100000101), given);
  EXPECT_THROW(b.add(b.root(), "IOService", "twin", {}, std::nullopt, Plane::Service, 0x100000101),
               std::invalid_argument);
  auto r = std::move(b).build();
  EXPECT_EQ(r->entry(given).entryID, 0x100000101u);
  EXPECT_NE(r->entry(made).entryID, 0x100000101u);
  EXPECT_NE(r->entry(made).entryID, r->entry(r->root()).entryID);
  EXPECT_NE(r->entry(made).entryID, 0u);
  EXPECT_EQ(r->findByID(r->entry(made).entryID), made);
}

TEST(RegistryTreeTest, AnEntryInBothPlanesIsOneEntry) {
  RegistryBuilder b;
  auto pci = b.add(b.root(), "AppleACPIPCI", "PCI0", {}, "0");
  EXPECT_FALSE(b.inPlane(pci, Plane::DeviceTree));
  b.attach(b.root(), pci, Plane::DeviceTree);
  EXPECT_THROW(b.attach(b.root(), pci, Plane::DeviceTree), std::invalid_argument);
  auto treeOnly = b.add(b.root(), "IOService", "rom", {}, "0", Plane::DeviceTree);
  EXPECT_THROW(b.add(treeOnly, "IOService", "child"), std::invalid_argument) << "parent not in the service plane";
  b.setProperty(pci, "name", textData("PNP0A08"));
  auto r = std::move(b).build();
  EXPECT_EQ(r->parent(pci, Plane::Service), r->root());
  EXPECT_EQ(r->parent(pci, Plane::DeviceTree), r->root());
  EXPECT_FALSE(r->inPlane(treeOnly, Plane::Service));
  EXPECT_EQ(r->entry(pci).properties().at("name"), Value(textData("PNP0A08")));
}

// Registry order is depth first with the children of one parent one after another.
TEST(RegistryTreeTest, OrderIsDepthFirstWithSiblingsInOrder) {
  RegistryBuilder b;
  auto a = b.add(b.root(), "IOService", "a");
  auto b1 = b.add(b.root(), "IOService", "b");
  auto a1 = b.add(a, "IOService", "a1");
  auto a2 = b.add(a, "IOService", "a2");
  auto a11 = b.add(a1, "IOService", "a11");
  auto r = std::move(b).build();
  EXPECT_EQ(r->order(Plane::Service), (std::vector<Registry::EntryRef>{r->root(), a, a1, a11, a2, b1}));
  EXPECT_EQ(r->order(Plane::DeviceTree), std::vector<Registry::EntryRef>{r->root()});
}

TEST(RegistryTreeTest, DeepTreesDoNotExhaustTheStack) {
  RegistryBuilder b;
  RegistryBuilder::EntryRef last = b.root();
  for (int i = 0; i < 200000; ++i) last = b.add(last, "IOService", "deep");
  auto r = std::move(b).build();
  EXPECT_EQ(r->order(Plane::Service).size(), 200001u);
  EXPECT_EQ(r->order(Plane::Service).back(), last);
}

// Classes conform to themselves and their ancestors; a source may teach new classes, but never a loop.
TEST(RegistryTreeTest, ClassHierarchy) {
  RegistryBuilder b;
  EXPECT_TRUE(b.addClass("AppleIntelFramebufferAzul", "AppleIntelFramebuffer"));
  EXPECT_TRUE(b.addClass("IOService", "AppleIntelFramebufferAzul"));  // would make a loop: ignored
  EXPECT_TRUE(b.addClass("OSObject", "IOService"));                   // the top stays the top
  auto r = std::move(b).build();
  struct Row {
    const char* className;
    const char* ancestor;
    bool conforms;
  } rows[] = {
      {"AppleSmartBattery", "IOPMPowerSource", true},
      {"AppleSmartBattery", "IOService", true},
      {"IOEthernetInterface", "IONetworkInterface", true},
      {"AppleIntelFramebufferAzul", "IOFramebuffer", true},
      {"IOPMPowerSource", "AppleSmartBattery", false},
      {"IOPCIDevice", "IOFramebuffer", false},
      {"SomeUnknownDriver", "IOService", true},
      {"SomeUnknownDriver", "IOPCIDevice", false},
      {"IORegistryEntry", "IOService", false},
  };
  for (const auto& row : rows)
    EXPECT_EQ(r->conformsTo(row.className, row.ancestor), row.conforms) << row.className << " : " << row.ancestor;
  EXPECT_EQ(r->classChain("AppleSmartBattery"), (std::vector<std::string>{"AppleSmartBattery", "IOPMPowerSource",
                                                                          "IOService", "IORegistryEntry", "OSObject"}));
}

// The built-in table places every class the reports match on, and each of those a modern Mac
// puts where the reports look for their superclass: the primary interface of every current Mac
// is an Ethernet interface, the Intel platform expert a platform expert.
TEST(RegistryTreeTest, BuiltInChainsOfTheClassesTheReportsMatchOn) {
  auto r = RegistryBuilder().build();
  using Chain = std::vector<std::string>;
  const auto top = [](std::initializer_list<const char*> head) {
    Chain chain(head.begin(), head.end());
    chain.insert(chain.end(), {"IOService", "IORegistryEntry", "OSObject"});
    return chain;
  };
  struct Row {
    const char* className;
    Chain chain;
  } rows[] = {
      {"IO80211Interface", top({"IO80211Interface", "IOEthernetInterface", "IONetworkInterface"})},
      {"IOEthernetAVBInterface", top({"IOEthernetAVBInterface", "IOEthernetInterface", "IONetworkInterface"})},
      {"IOSkywalkLegacyEthernetInterface",
       top({"IOSkywalkLegacyEthernetInterface", "IOEthernetInterface", "IONetworkInterface"})},
      {"AirportItlwmInterface",
       top({"AirportItlwmInterface", "IO80211Interface", "IOEthernetInterface", "IONetworkInterface"})},
      {"IO80211Controller", top({"IO80211Controller", "IOEthernetController", "IONetworkController"})},
      {"AppleIntelFramebuffer", top({"AppleIntelFramebuffer", "IOFramebuffer", "IOGraphicsDevice"})},
      {"IONDRVFramebuffer", top({"IONDRVFramebuffer", "IOFramebuffer", "IOGraphicsDevice"})},
      {"IONDRVDevice", top({"IONDRVDevice", "IOPlatformDevice"})},
      {"AtiFbStub", top({"AtiFbStub", "IOPlatformDevice"})},
      {"AirPort_Brcm4331_Interface",
       top({"AirPort_Brcm4331_Interface", "IO80211Interface", "IOEthernetInterface", "IONetworkInterface"})},
      {"AirPort_Brcm4360",
       top({"AirPort_Brcm4360", "IO80211Controller", "IOEthernetController", "IONetworkController"})},
      {"IOPCI2PCIBridge", top({"IOPCI2PCIBridge", "IOPCIBridge"})},
      {"AppleACPIPCI", top({"AppleACPIPCI", "IOPCIBridge"})},
      {"IOPCIDevice", top({"IOPCIDevice"})},
      {"IOPlatformExpertDevice", top({"IOPlatformExpertDevice"})},
      {"AppleACPIPlatformExpert",
       top({"AppleACPIPlatformExpert", "IOACPIPlatformExpert", "IODTPlatformExpert", "IOPlatformExpert"})},
      {"AppleSMC", top({"AppleSMC", "AppleSMCFamily"})},
      {"AppleSmartBattery", top({"AppleSmartBattery", "IOPMPowerSource"})},
      {"IOUserIterator", {"IOUserIterator", "OSIterator", "OSObject"}},
  };
  for (const auto& row : rows) EXPECT_EQ(r->classChain(row.className), row.chain) << row.className;
}

// What a source teaches wins over the table; only a class neither knows is a plain service.
TEST(RegistryTreeTest, ATaughtChainWinsOverTheTable) {
  RegistryBuilder b;
  EXPECT_TRUE(b.addClass("IO80211Interface", "IO80211VirtualInterface"));
  EXPECT_TRUE(b.addClass("AcmeWiFiInterface", "IO80211Interface"));
  auto r = std::move(b).build();
  EXPECT_FALSE(r->conformsTo("IO80211Interface", "IOEthernetInterface"));
  EXPECT_EQ(r->classChain("AcmeWiFiInterface"),
            (std::vector<std::string>{"AcmeWiFiInterface", "IO80211Interface", "IO80211VirtualInterface", "IOService",
                                      "IORegistryEntry", "OSObject"}));
  EXPECT_EQ(r->classChain("AcmeEthernetInterface"),
            (std::vector<std::string>{"AcmeEthernetInterface", "IOService", "IORegistryEntry", "OSObject"}));
  EXPECT_FALSE(r->conformsTo("AcmeEthernetInterface", "IOEthernetInterface"));
}

// An entry of a class nobody describes is an Ethernet interface by its place: attached to a
// provider that conforms to IOEthernetController and naming a BSD interface. Anywhere else, or
// without the name, it stays a plain service, and a class someone describes keeps its chain.
TEST(RegistryTreeTest, AnUnknownInterfaceBelowAnEthernetControllerIsAnEthernetInterface) {
  struct Row {
    const char* name;
    const char* controller;
    const char* interface;
    std::optional<Value> bsdName;
    bool ethernet;
  } rows[] = {
      {"below a Wi-Fi controller", "IO80211Controller", "AcmeWiFiInterface", Value("en0"), true},
      {"below a taught Ethernet controller", "AcmeEthernetController", "AcmeInterface", Value("en1"), true},
      {"below a plain service", "AcmeWLANController", "AcmeWiFiInterface", Value("en0"), false},
      {"without a BSD name", "IO80211Controller", "AcmeWiFiInterface", std::nullopt, false},
      {"with an empty BSD name", "IO80211Controller", "AcmeWiFiInterface", Value(""), false},
      {"with a BSD name that is no text", "IO80211Controller", "AcmeWiFiInterface", Value(true), false},
      {"a class the table knows", "IO80211Controller", "IOUserClient", Value("en0"), false},
  };
  for (const Row& row : rows) {
    RegistryBuilder b;
    ASSERT_TRUE(b.addClass("AcmeEthernetController", "IOEthernetController"));
    const auto controller = b.add(b.root(), row.controller, "wlan");
    Dictionary properties;
    if (row.bsdName) properties.emplace("BSD Name", *row.bsdName);
    const auto interface = b.add(controller, row.interface, "en0", std::move(properties));
    auto r = std::move(b).build();
    EXPECT_EQ(r->entryConformsTo(interface, "IOEthernetInterface"), row.ethernet) << row.name;
    EXPECT_TRUE(r->entryConformsTo(interface, row.interface)) << row.name;
    const auto chain = r->entryClassChain(interface);
    ASSERT_GE(chain.size(), 2u) << row.name;
    EXPECT_EQ(chain[0], row.interface) << row.name;
    EXPECT_EQ(chain[1] == "IOEthernetInterface", row.ethernet) << row.name;
    // The class itself is not taught: the dump named the entry's own class alone.
    EXPECT_FALSE(r->conformsTo(row.interface, "IOEthernetInterface")) << row.name;
  }
}

TEST(RegistryTreeTest, ValueHelpersLayOutBytesAsAMacStoresThem) {
  EXPECT_EQ(le32Data(0x8086), Data({0x86, 0x80, 0x00, 0x00}));
  EXPECT_EQ(textData("ab"), Data({'a', 'b', 0}));
  EXPECT_EQ(textData("ab", false), Data({'a', 'b'}));
}

}  // namespace
}  // namespace tvx::os
