// The device registry as `tarvex ioreg` shows it: the tree text of `ioreg -l`, or JSON.
#pragma once

#include <nlohmann/json.hpp>

#include <iosfwd>

#include "os/registry_tree.h"

namespace tarvex_cli {

// The plane's entries in registry order, each as {"id", "name", "location", "class",
// "parentID", "properties"}; data as "<hex>" text the way the tree text shows it, absent values null.
nlohmann::json ioregJson(const tvx::os::Registry& registry, tvx::os::Plane plane);
void ioregText(std::ostream& out, const tvx::os::Registry& registry, tvx::os::Plane plane);

}  // namespace tarvex_cli
