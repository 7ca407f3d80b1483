// SPDX-License-Identifier: MIT
// The public view of the registry: the entries of one plane in registry order with their names,
// classes, locations, IDs, properties, parents and children, read from whichever machine the
// library answers for, and the plane as the ioreg text.
#include <gtest/gtest.h>
#include <tarvex/registry_view.h>

#include <memory>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

#include "os/registry_tree.h"
#include "os/snapshot/ioreg_text_writer.h"
#include "os/source.h"
#include "support/scoped_source.h"

namespace tvx {
namespace {

using os::Plane;

// Root
// +-o MacBookPro11,1             both planes ("/" of the device tree)
//   +-o PCI0@0                   IOService
//   | +-o GFX0@2
//   | +-o HID                    also below Res, its second parent
//   +-o Res
//   +-o rom@0                    IODeviceTree
std::shared_ptr<const os::Registry> sampleRegistry() {
  os::RegistryBuilder b;
  b.setEntryID(b.root(), 0x100000100);
  auto expert = b.add(b.root(), "IOPlatformExpertDevice", "MacBookPro11,1", {{"model", os::textData("MacBookPro11,1")}},
                      std::nullopt, Plane::Service, 0x100000110);
  b.attach(b.root(), expert, Plane::DeviceTree);
  auto pci = b.add(expert, "AppleACPIPCI", "PCI0", {}, "0", Plane::Service, 0x100000120);
  b.add(pci, "IOPCIDevice", "GFX0", {{"vendor-id", os::le32Data(0x8086)}}, "2", Plane::Service, 0x100000130);
  auto hid = b.add(pci, "IOHIDSystem", "HID", {}, std::nullopt, Plane::Service, 0x100000140);
  auto res = b.add(expert, "IOResources", "Res", {}, std::nullopt, Plane::Service, 0x100000150);
  b.link(res, hid, Plane::Service);
  b.add(expert, "IOService", "rom", {{"version", "MBP111.88Z"}}, "0", Plane::DeviceTree, 0x100000160);
  return std::move(b).build();
}

std::shared_ptr<os::Source> sourceWith(std::shared_ptr<const os::Registry> registry) {
  auto source = std::make_shared<os::Source>();
  if (registry) source->setRegistry(std::move(registry));
  return source;
}

std::vector<std::string> namesOf(const std::vector<RegistryView::Entry>& entries) {
  std::vector<std::string> names;
  for (const auto& e : entries) names.push_back(e.name());
  return names;
}

std::optional<RegistryView::Entry> named(const RegistryView& view, const std::string& name) {
  for (const auto& e : view.entries())
    if (e.name() == name) return e;
  return std::nullopt;
}

class RegistryViewTest : public ::testing::Test {
 protected:
  std::shared_ptr<const os::Registry> registry = sampleRegistry();
  testing::ScopedSource guard{sourceWith(registry)};
};

// Depth first from Root, siblings in the order they were added; the entry with two parents once,
// below its first.
TEST_F(RegistryViewTest, ListsThePlaneInRegistryOrder) {
  const auto services = RegistryView::current(RegistryPlane::Service);
  ASSERT_TRUE(services);
  EXPECT_EQ(services->plane(), RegistryPlane::Service);
  EXPECT_EQ(namesOf(services->entries()),
            (std::vector<std::string>{"Root", "MacBookPro11,1", "PCI0", "GFX0", "HID", "Res"}));
  const auto deviceTree = RegistryView::current(RegistryPlane::DeviceTree);
  ASSERT_TRUE(deviceTree);
  EXPECT_EQ(deviceTree->plane(), RegistryPlane::DeviceTree);
  EXPECT_EQ(namesOf(deviceTree->entries()), (std::vector<std::string>{"Root", "MacBookPro11,1", "rom"}));
}

TEST_F(RegistryViewTest, AnEntryHoldsWhatTheRegistryHolds) {
  const auto view = RegistryView::current(RegistryPlane::Service);
  ASSERT_TRUE(view);
  const auto root = view->root();
  EXPECT_EQ(root.name(), "Root");
  EXPECT_EQ(root.className(), "IORegistryEntry");
  EXPECT_EQ(root.entryID(), 0x100000100u);
  EXPECT_FALSE(root.parent());

  const auto gfx = named(*view, "GFX0");
  ASSERT_TRUE(gfx);
  EXPECT_EQ(gfx->className(), "IOPCIDevice");
  EXPECT_EQ(gfx->location(), std::optional<std::string>("2"));
  EXPECT_EQ(gfx->entryID(), 0x100000130u);
  EXPECT_EQ(gfx->properties(), (Dictionary{{"vendor-id", os::le32Data(0x8086)}}));
  ASSERT_TRUE(gfx->parent());
  EXPECT_EQ(gfx->parent()->name(), "PCI0");
  EXPECT_EQ(named(*view, "MacBookPro11,1")->location(), std::nullopt);
}

// Children are every child in the plane; the parent is the first one.
TEST_F(RegistryViewTest, AnEntryWithTwoParentsIsAChildOfBoth) {
  const auto view = RegistryView::current(RegistryPlane::Service);
  ASSERT_TRUE(view);
  EXPECT_EQ(namesOf(named(*view, "PCI0")->children()), (std::vector<std::string>{"GFX0", "HID"}));
  EXPECT_EQ(namesOf(named(*view, "Res")->children()), (std::vector<std::string>{"HID"}));
  EXPECT_EQ(named(*view, "HID")->parent()->name(), "PCI0");
  EXPECT_TRUE(named(*view, "GFX0")->children().empty());
}

// A view shows the registry it was made for, and its entries outlive it.
TEST_F(RegistryViewTest, KeepsItsRegistryWhenTheMachineChanges) {
  std::optional<RegistryView::Entry> gfx;
  {
    const auto view = RegistryView::current(RegistryPlane::Service);
    ASSERT_TRUE(view);
    gfx = named(*view, "GFX0");
  }
  const auto view = RegistryView::current(RegistryPlane::Service);
  testing::ScopedSource other{sourceWith(nullptr)};
  EXPECT_FALSE(RegistryView::current(RegistryPlane::Service));
  ASSERT_TRUE(view);
  EXPECT_EQ(view->entries().size(), 6u);
  ASSERT_TRUE(gfx);
  EXPECT_EQ(gfx->parent()->name(), "PCI0");
}

TEST(RegistryView, AbsentOnAMachineWithoutRegistry) {
  testing::ScopedSource guard{sourceWith(nullptr)};
  EXPECT_FALSE(RegistryView::current(RegistryPlane::Service));
  EXPECT_FALSE(RegistryView::current(RegistryPlane::DeviceTree));
}

TEST(RegistryView, PlanesGoByTheirRegistryNames) {
  EXPECT_EQ(registryPlaneNamed("IOService"), RegistryPlane::Service);
  EXPECT_EQ(registryPlaneNamed("IODeviceTree"), RegistryPlane::DeviceTree);
  EXPECT_EQ(registryPlaneNamed("IOPower"), std::nullopt);
  EXPECT_EQ(registryPlaneNamed("ioservice"), std::nullopt);
}

// The text is the snapshot format's own: what the ioreg text writer makes of the same plane.
TEST_F(RegistryViewTest, TheTextIsTheIoregTextOfThePlane) {
  for (const auto plane : {RegistryPlane::Service, RegistryPlane::DeviceTree}) {
    const auto view = RegistryView::current(plane);
    ASSERT_TRUE(view);
    std::ostringstream text, expected;
    writeRegistryText(text, *view);
    os::snapshot::writeIoregText(expected, *registry,
                                 plane == RegistryPlane::Service ? Plane::Service : Plane::DeviceTree);
    EXPECT_EQ(text.str(), expected.str());
  }
  std::ostringstream text;
  writeRegistryText(text, *RegistryView::current(RegistryPlane::DeviceTree));
  EXPECT_NE(text.str().find("\n    +-o rom@0  <class IOService, id 0x100000160>\n"), std::string::npos) << text.str();
}

TEST(RegistryView, ValuesAreWrittenAsTheTextShowsThem) {
  EXPECT_EQ(registryValueText(os::textData("MacBookPro11,1")), R"(<"MacBookPro11,1">)");
  EXPECT_EQ(registryValueText(os::le32Data(0x8086)), "<86800000>");
  EXPECT_EQ(registryValueText(Value(true)), "Yes");
  EXPECT_EQ(registryValueText(Value(Array{Value(Number::sint32(1)), Value("x")})), R"((1,"x"))");
}

}  // namespace
}  // namespace tvx
