// SPDX-License-Identifier: MIT
// What a public RegistryView holds: the built registry it shows and the plane. Declared here,
// apart from the view's reading functions (registry_view.cpp), so that the ioreg text writer of
// the snapshot source prints the same registry.
#pragma once

#include <tarvex/registry_view.h>

#include <memory>

#include "os/registry_tree.h"

namespace tvx {

struct RegistryView::State {
  std::shared_ptr<const os::Registry> registry;
  os::Plane plane = os::Plane::Service;
};

}  // namespace tvx
