// SPDX-License-Identifier: MIT
// Reading a registry built from a fake sysfs tree under tests/fixtures/linux/<shape>, and one test
// fixture per shape, shared by the tests of each kind of entry.
#pragma once

#include <gtest/gtest.h>

#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "os/linux/linux_registry.h"
#include "os/registry_tree.h"

namespace tvx::os::testing {

using EntryRef = Registry::EntryRef;
using linux_source::buildLinuxRegistry;

inline std::filesystem::path linuxFixture(std::string_view shape) {
  return std::filesystem::path(TARVEX_FIXTURES_DIR) / "linux" / shape;
}

// Entries of a class (exactly, not subclasses), in the service plane's registry order.
inline std::vector<EntryRef> entriesOfClass(const Registry& registry, std::string_view className) {
  std::vector<EntryRef> found;
  for (EntryRef ref : registry.order(Plane::Service))
    if (registry.entry(ref).className == className) found.push_back(ref);
  return found;
}

inline const Value* property(const Registry& registry, EntryRef ref, std::string_view key) {
  return lookup(&registry.entry(ref).properties(), key);
}

inline std::vector<std::string> childNames(const Registry& registry, EntryRef ref) {
  std::vector<std::string> names;
  for (EntryRef child : registry.children(ref, Plane::Service)) names.push_back(registry.entry(child).name);
  return names;
}

// Each entry of a plane as one line: its path of names from the root, class, location and
// properties; the lines of two registries are equal when their trees are.
inline std::vector<std::string> planeLines(const Registry& r, Plane plane = Plane::Service) {
  std::vector<std::string> lines;
  for (EntryRef ref : r.order(plane)) {
    std::string path;
    for (std::optional<EntryRef> at = ref; at; at = r.parent(*at, plane)) path = "/" + r.entry(*at).name + path;
    const RegistryEntry& entry = r.entry(ref);
    lines.push_back(path + "@" + entry.location.value_or("") + " <" + entry.className + "> " +
                    ::testing::PrintToString(Value(entry.properties())));
  }
  return lines;
}

// The only child of an entry with this name; nullopt when there is none or more than one.
inline std::optional<EntryRef> childNamed(const Registry& registry, EntryRef ref, std::string_view name) {
  std::optional<EntryRef> found;
  for (EntryRef child : registry.children(ref, Plane::Service)) {
    if (registry.entry(child).name != name) continue;
    if (found) return std::nullopt;
    found = child;
  }
  return found;
}

// The registry of one fixture shape, built for each test.
template <const char* kShape>
class ShapeRegistryTest : public ::testing::Test {
 protected:
  std::shared_ptr<const Registry> r = buildLinuxRegistry(linuxFixture(kShape));
};

inline constexpr char kLaptopShape[] = "laptop-battery-intel-gpu";
inline constexpr char kDesktopShape[] = "desktop-amd-gpu-behind-bridge";
inline constexpr char kServerShape[] = "server-no-dmi-serial-access";
inline constexpr char kARMBoardShape[] = "arm-devicetree-board";
using LaptopTest = ShapeRegistryTest<kLaptopShape>;
using DesktopTest = ShapeRegistryTest<kDesktopShape>;
using ServerTest = ShapeRegistryTest<kServerShape>;
using ARMBoardTest = ShapeRegistryTest<kARMBoardShape>;

}  // namespace tvx::os::testing
