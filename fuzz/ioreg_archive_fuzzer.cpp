// SPDX-License-Identifier: MIT
// The registry explorer's archive loader on hostile bytes: it answers a registry or a refusal,
// never a crash, a hang, unbounded recursion or unbounded memory; an accepted registry can be
// walked whole in both planes, and every entry it lists is one of its own.
#include <cstddef>
#include <cstdint>
#include <string_view>

#include "fuzz_check.h"
#include "os/registry_tree.h"
#include "os/snapshot/ioreg_archive.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string_view bytes(reinterpret_cast<const char*>(data), size);
  auto parsed = tvx::os::snapshot::parseIoregArchive(bytes);
  if (!parsed.ok()) {
    tvx::fuzzing::require(!parsed.refusal().message.empty(), "a refusal says why");
    return 0;
  }
  const auto& registry = **parsed;
  for (auto plane : {tvx::os::Plane::Service, tvx::os::Plane::DeviceTree})
    for (auto ref : registry.order(plane)) {
      tvx::fuzzing::require(ref < registry.size(), "registry order lists entries of the registry");
      tvx::fuzzing::require(!registry.entry(ref).className.empty(), "every entry has a class");
      for (auto child : registry.children(ref, plane))
        tvx::fuzzing::require(child < registry.size(), "children are entries of the registry");
    }
  return 0;
}
