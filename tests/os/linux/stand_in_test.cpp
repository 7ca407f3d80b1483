// SPDX-License-Identifier: MIT
// A fake sysfs tree seen through the registry calls the reports make: matching by class and
// superclass, the boot ROM's path, properties, parents, and no handle left behind.
#include <gtest/gtest.h>

#include "os/registry.h"
#include "registry_fixture.h"
#include "support/scoped_source.h"

namespace tvx::os::testing {
namespace {

class LaptopThroughTheStandInTest : public ::testing::Test {
 protected:
  LaptopThroughTheStandInTest() {
    auto source = std::make_shared<Source>();
    source->setRegistry(buildLinuxRegistry(linuxFixture("laptop-battery-intel-gpu")));
    guard = std::make_unique<tvx::testing::ScopedSource>(source);
  }
  ~LaptopThroughTheStandInTest() override {
    guard.reset();
    EXPECT_EQ(handleAccounts().outstanding, before.outstanding);
  }

  HandleAccounts before = handleAccounts();
  std::unique_ptr<tvx::testing::ScopedSource> guard;
};

TEST_F(LaptopThroughTheStandInTest, ReportsFindTheirEntries) {
  io_service_t expert = IOServiceGetMatchingService(kIOMasterPortDefault, IOServiceMatching("IOPlatformExpertDevice"));
  ASSERT_NE(expert, 0u);
  std::shared_ptr<Dictionary> properties;
  ASSERT_EQ(IORegistryEntryCreateCFProperties(expert, &properties, kCFAllocatorDefault, 0), KERN_SUCCESS);
  EXPECT_EQ(*lookup(properties.get(), "model"), Value(textData("MacBookPro11,1")));
  IOObjectRelease(expert);

  io_registry_entry_t rom = IORegistryEntryFromPath(kIOMasterPortDefault, "IODeviceTree:/rom@0");
  ASSERT_NE(rom, 0u);
  EXPECT_EQ(IORegistryEntryCreateCFProperty(rom, "release-date", kCFAllocatorDefault, 0), Value(textData("10/31/13")));
  IOObjectRelease(rom);

  // The battery answers for its superclass, as the battery report asks for it.
  io_service_t battery = IOServiceGetMatchingService(kIOMasterPortDefault, IOServiceMatching("IOPMPowerSource"));
  ASSERT_NE(battery, 0u);
  EXPECT_EQ(IOObjectCopyClass(battery), "AppleSmartBattery");
  IOObjectRelease(battery);

  EXPECT_EQ(IOServiceGetMatchingService(kIOMasterPortDefault, IOServiceMatching("AppleSMC")), 0u);
}

// The primary interface is found by its property, and its parent holds the address.
TEST_F(LaptopThroughTheStandInTest, PrimaryInterfaceAndItsAddress) {
  auto matching = IOServiceMatching("IOEthernetInterface");
  matching->insert_or_assign("IOPropertyMatch", Value(Dictionary{{"IOPrimaryInterface", Value(true)}}));
  io_iterator_t iterator = 0;
  ASSERT_EQ(IOServiceGetMatchingServices(kIOMasterPortDefault, matching, &iterator), KERN_SUCCESS);
  io_object_t interface = IOIteratorNext(iterator);
  ASSERT_NE(interface, 0u);
  EXPECT_EQ(IOIteratorNext(iterator), 0u);
  io_registry_entry_t controller = 0;
  ASSERT_EQ(IORegistryEntryGetParentEntry(interface, kIOServicePlane, &controller), KERN_SUCCESS);
  auto mac = IORegistryEntryCreateCFProperty(controller, "IOMACAddress", kCFAllocatorDefault, 0);
  ASSERT_TRUE(mac && mac->asData());
  EXPECT_EQ(mac->asData()->size(), 6u);
  IOObjectRelease(controller);
  IOObjectRelease(interface);
  IOObjectRelease(iterator);
}

// Framebuffer services come one after another under their GPU, as the graphics report counts them.
TEST_F(LaptopThroughTheStandInTest, FramebuffersShareTheirParent) {
  io_iterator_t iterator = 0;
  ASSERT_EQ(IOServiceGetMatchingServices(kIOMasterPortDefault, IOServiceMatching("AppleIntelFramebuffer"), &iterator),
            KERN_SUCCESS);
  std::vector<uint64_t> parents;
  while (io_object_t fb = IOIteratorNext(iterator)) {
    io_registry_entry_t parent = 0;
    uint64_t id = 0;
    ASSERT_EQ(IORegistryEntryGetParentEntry(fb, kIOServicePlane, &parent), KERN_SUCCESS);
    ASSERT_EQ(IORegistryEntryGetRegistryEntryID(parent, &id), KERN_SUCCESS);
    parents.push_back(id);
    IOObjectRelease(parent);
    IOObjectRelease(fb);
  }
  IOObjectRelease(iterator);
  ASSERT_EQ(parents.size(), 3u);
  EXPECT_EQ(parents[0], parents[1]);
  EXPECT_EQ(parents[1], parents[2]);
}

}  // namespace
}  // namespace tvx::os::testing
