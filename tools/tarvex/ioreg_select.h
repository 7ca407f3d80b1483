// SPDX-License-Identifier: MIT
// The selectors of `tarvex ioreg`, as ioreg has them: -c CLASS (entries of that class or a
// subclass), -n NAME, -k KEY (entries that have that property), -r (the subtrees rooted at the
// matching entries instead of the whole tree), -d DEPTH (levels shown, the first entry shown
// counted as 1), and -a (the tree as the XML plist `ioreg -a` writes, which --snapshot reads back).
// Without -r the whole tree shows, with the properties of the matching entries only.
#pragma once

#include <tarvex/registry_view.h>

#include <CLI/CLI.hpp>
#include <functional>
#include <memory>
#include <optional>
#include <string>

#include "cli.h"

namespace tarvex_cli {

struct IoregSelection {
  std::optional<std::string> className, name, key;
  bool rooted = false;  // -r
  std::optional<size_t> depth;
  bool plist = false;  // -a

  // Whether any selector was given: without one, the plain listing shows.
  bool active() const { return className || name || key || rooted || depth || plist; }
  bool matches(const tvx::RegistryView::Entry& entry) const;
};

// {"id", "name", "location", "class", "parentID", "properties"} of one entry; absent values are null.
nlohmann::json ioregEntryJson(const tvx::RegistryView::Entry& entry);

// The JSON of a listing, {"entries": [...], "plane": "IOService"} in registry order, with the
// entries written one value at a time by `entries` into the open array.
void writeIoregJson(JsonStream& json, const std::string& planeName, const std::function<void(JsonStream&)>& entries);

// Adds -c, -n, -k, -r, -d and -a to the command.
void addIoregSelectors(CLI::App& ioreg, IoregSelection& selection);

// The selected part of the view as text, plist or JSON (the flat list of the entries shown).
ReportOutput selectedIoregOutput(const tvx::RegistryView& view, const std::string& planeName,
                                 const IoregSelection& selection);

}  // namespace tarvex_cli
