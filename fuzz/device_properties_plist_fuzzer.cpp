// SPDX-License-Identifier: MIT
// The reader of the boot loaders' device-properties plists, on hostile input (what a user hands
// `tarvex efi build --plist`): whatever it reads writes back, as the boot loader's form, to a plist
// that reads to the same devices and builds the same string; whatever it refuses says why.
#include <tarvex/efi_layout.h>
#include <tarvex/efi_plist.h>

#include <cstddef>
#include <cstdint>
#include <set>
#include <string>
#include <string_view>
#include <vector>

#include "fuzz_check.h"

namespace {

// Whether no two devices share a path's text and no device has two properties of one name: a
// plist's keys are unique, so only then does writing the devices out keep every one of them.
bool keysDistinct(const std::vector<tvx::efi::Device>& devices) {
  std::set<std::string> paths;
  for (const auto& device : devices) {
    if (!paths.insert(tvx::efi::pathText(device.path)).second) return false;
    std::set<std::string> names;
    for (const auto& property : device.properties)
      if (!names.insert(property.name).second) return false;
  }
  return true;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  using tvx::fuzzing::require;
  std::string error;
  const auto devices = tvx::efi::devicesFromPlist(std::string_view(reinterpret_cast<const char*>(data), size), &error);
  if (!devices) {
    require(!error.empty(), "a refused plist says why");
    return 0;
  }
  const auto again = tvx::efi::devicesFromPlist(tvx::efi::devicePropertiesPlist(*devices), &error);
  require(again.has_value(), "the boot loader's plist of what was read reads back");
  if (!keysDistinct(*devices)) return 0;
  require(*again == *devices, "the boot loader's plist of what was read reads to the same devices");
  require(tvx::efi::stringWithDevices(*again) == tvx::efi::stringWithDevices(*devices),
          "the same devices build the same string");
  return 0;
}
