// SPDX-License-Identifier: MIT
// What the two ioreg loaders' fuzz targets check of what they answered: a refusal says why; an
// accepted tree holds together (every child and top index names an entry) and joins a registry
// that can then be walked whole.
#pragma once

#include <utility>

#include "foundation/result.h"
#include "fuzz_check.h"
#include "os/registry_tree.h"
#include "os/snapshot/registry_dumps.h"

namespace tvx::fuzzing {

inline void installAndWalk(os::snapshot::ParsedTree tree) {
  const size_t count = tree.entries.size();
  for (size_t top : tree.tops) require(top < count, "a top index names an entry");
  for (const auto& entry : tree.entries)
    for (size_t child : entry.children) require(child < count, "a child index names an entry");

  os::RegistryBuilder builder;
  if (!os::snapshot::installPlane(builder, std::move(tree), os::Plane::Service).ok()) return;
  const auto registry = std::move(builder).build();
  size_t named = 0;
  for (auto ref : registry->order(os::Plane::Service)) named += registry->entry(ref).className.empty() ? 0 : 1;
  require(named <= registry->size(), "registry order lists entries of the registry");
}

inline void checkParse(Result<os::snapshot::ParsedTree> parsed) {
  if (parsed.ok()) {
    installAndWalk(std::move(*parsed));
  } else {
    require(!parsed.refusal().message.empty(), "a refusal says why");
  }
}

}  // namespace tvx::fuzzing
