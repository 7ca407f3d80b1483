// SPDX-License-Identifier: MIT
// The options of `tarvex ioreg`, with ioreg's meanings. Selectors: -c CLASS (entries of that class
// or a subclass), -n NAME, -k KEY (entries that have that property), -r (the subtrees rooted at the
// matching entries instead of the whole tree), -d DEPTH (levels shown, the first entry shown
// counted as 1). Forms: -l (the properties of every entry shown), -i (each class with its
// superclasses), -x (numbers in hexadecimal), -t (above each subtree of -r, the path to it from
// Root), -b (names in bold on a terminal), -w WIDTH (lines cut at WIDTH columns, 0 for no limit),
// and -a (the tree as the XML plist `ioreg -a` writes, which --snapshot reads back). Without -r the
// whole tree shows, with the properties of the matching entries only.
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
  bool plist = false;          // -a
  bool allProperties = false;  // -l
  bool classChains = false;    // -i
  bool hexNumbers = false;     // -x
  bool paths = false;          // -t
  bool bold = false;           // -b, and standard output is a terminal
  size_t width = 0;            // -w; 0: lines as long as they are

  // Whether any selector or form was given: without one, the plain listing shows (-l changes
  // nothing there, as every entry shows its properties).
  bool active() const {
    return className || name || key || rooted || depth || plist || classChains || hexNumbers || paths || bold ||
           width != 0;
  }
  bool matches(const tvx::RegistryView::Entry& entry) const;
};

// {"id", "name", "location", "class", "parentID", "properties"} of one entry; absent values are null.
nlohmann::json ioregEntryJson(const tvx::RegistryView::Entry& entry);

// The JSON of a listing, {"entries": [...], "plane": "IOService"} in registry order, with the
// entries written one value at a time by `entries` into the open array.
void writeIoregJson(JsonStream& json, const std::string& planeName, const std::function<void(JsonStream&)>& entries);

// Adds the options above to the command.
void addIoregSelectors(CLI::App& ioreg, IoregSelection& selection);

// The selected part of the view as text, plist or JSON (the flat list of the entries shown).
ReportOutput selectedIoregOutput(const tvx::RegistryView& view, const std::string& planeName,
                                 const IoregSelection& selection);

}  // namespace tarvex_cli
