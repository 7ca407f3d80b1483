// SPDX-License-Identifier: MIT
// The selected registry: which entries show, with which properties, drawn as ioreg draws them or
// written as the plist of `ioreg -a`.
#include "ioreg_select.h"

#include <tarvex/efi_layout.h>
#include <tarvex/plist.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <functional>
#include <memory>
#include <ostream>
#include <vector>

#include "value_format.h"

namespace tarvex_cli {

namespace {

using Entry = tvx::RegistryView::Entry;

bool isFirstParentOf(const Entry& parent, const Entry& child) {
  const auto first = child.parent();
  return first && first->entryID() == parent.entryID();
}

// Where the selection starts: Root, or each matching entry with -r.
std::vector<Entry> rootsOf(const tvx::RegistryView& view, const IoregSelection& selection) {
  if (!selection.rooted) return {view.root()};
  std::vector<Entry> roots;
  for (const auto& entry : view.entries())
    if (selection.matches(entry)) roots.push_back(entry);
  return roots;
}

// The children shown below an entry at this level (1 = the first one shown).
std::vector<Entry> shownChildren(const Entry& entry, size_t level, const IoregSelection& selection) {
  if (selection.depth && level >= *selection.depth) return {};
  return entry.children();
}

// Whether an entry's properties show: with -r every entry of the subtrees, else the matches.
bool showsProperties(const Entry& entry, const IoregSelection& selection) {
  const bool selecting = selection.className || selection.name || selection.key;
  return selection.rooted || !selecting || selection.matches(entry);
}

// --- Text ----------------------------------------------------------------------------------------

void writeEntry(std::ostream& out, const Entry& entry, const std::string& prefix, bool last, bool full, size_t level,
                const IoregSelection& selection) {
  out << prefix << "+-o " << entry.name();
  if (entry.location()) out << '@' << *entry.location();
  out << "  <class " << entry.className() << ", id 0x" << std::hex << entry.entryID() << std::dec << ">\n";
  if (!full) return;
  const auto kids = shownChildren(entry, level, selection);
  const std::string below = prefix + (last ? "  " : "| ");
  if (showsProperties(entry, selection)) {
    const std::string block = below + (kids.empty() ? "  " : "| ");
    out << block << "{\n";
    for (const auto& [key, value] : entry.properties())
      out << block << "  \"" << key << "\" = " << tvx::registryValueText(value) << '\n';
    out << block << "}\n" << block << '\n';
  }
  for (size_t i = 0; i < kids.size(); ++i)
    writeEntry(out, kids[i], below, i + 1 == kids.size(), isFirstParentOf(entry, kids[i]), level + 1, selection);
}

// --- Plist ---------------------------------------------------------------------------------------

// One entry as `ioreg -a` writes it: its properties and ioreg's own keys, its children inside.
tvx::Dictionary entryPlist(const Entry& entry, size_t level, const IoregSelection& selection) {
  tvx::Dictionary dict = entry.properties();
  dict.insert_or_assign("IORegistryEntryName", entry.name());
  dict.insert_or_assign("IOObjectClass", entry.className());
  dict.insert_or_assign("IORegistryEntryID", tvx::Number::uint64(entry.entryID()));
  if (entry.location()) dict.insert_or_assign("IORegistryEntryLocation", *entry.location());
  tvx::Array children;
  // An entry with several parents is written once, below its first, so that the tree reads back whole.
  for (const auto& child : shownChildren(entry, level, selection))
    if (isFirstParentOf(entry, child)) children.emplace_back(entryPlist(child, level + 1, selection));
  if (!children.empty()) dict.insert_or_assign("IORegistryEntryChildren", std::move(children));
  return dict;
}

std::string selectionPlist(const tvx::RegistryView& view, const IoregSelection& selection) {
  const auto roots = rootsOf(view, selection);
  if (!selection.rooted) return tvx::xmlPlistOf(entryPlist(roots.front(), 1, selection));
  tvx::Array top;
  for (const auto& root : roots) top.emplace_back(entryPlist(root, 1, selection));
  return tvx::xmlPlistOf(std::move(top));
}

// --- JSON ----------------------------------------------------------------------------------------

void collect(const Entry& entry, size_t level, const IoregSelection& selection, JsonStream& entries) {
  if (!entries.good()) return;
  const bool selecting = selection.className || selection.name || selection.key;
  if (selection.rooted || !selecting || selection.matches(entry)) entries.value(ioregEntryJson(entry));
  for (const auto& child : shownChildren(entry, level, selection))
    if (isFirstParentOf(entry, child)) collect(child, level + 1, selection, entries);
}

}  // namespace

nlohmann::json ioregEntryJson(const Entry& entry) {
  nlohmann::json properties = nlohmann::json::object();
  for (const auto& [key, value] : entry.properties()) properties[key] = valueJson(value, ValueStyle::Registry);
  const auto parent = entry.parent();
  return {{"id", entry.entryID()},
          {"name", entry.name()},
          {"location", textJson(entry.location())},
          {"class", entry.className()},
          {"parentID", parent ? nlohmann::json(parent->entryID()) : nlohmann::json(nullptr)},
          {"properties", std::move(properties)}};
}

void writeIoregJson(JsonStream& json, const std::string& planeName, const std::function<void(JsonStream&)>& entries) {
  json.beginObject();
  json.key("entries");
  json.beginArray();
  entries(json);
  json.endArray();
  json.key("plane");
  json.value(planeName);
  json.endObject();
}

bool IoregSelection::matches(const Entry& entry) const {
  if (className) {
    const auto chain = entry.classChain();
    if (std::find(chain.begin(), chain.end(), *className) == chain.end()) return false;
  }
  if (name && entry.name() != *name) return false;
  return !key || tvx::lookup(&entry.properties(), *key) != nullptr;
}

void addIoregSelectors(CLI::App& ioreg, IoregSelection& selection) {
  ioreg.add_option("-c", selection.className, "Entries of this class or a subclass")->type_name("CLASS");
  ioreg.add_option("-n", selection.name, "Entries of this name")->type_name("NAME");
  ioreg.add_option("-k", selection.key, "Entries that have this property")->type_name("KEY");
  ioreg.add_flag("-r", selection.rooted, "Show the subtrees rooted at the matching entries, not the whole tree");
  ioreg.add_option("-d", selection.depth, "Show this many levels (the first entry shown is level 1)")
      ->type_name("DEPTH")
      ->check(CLI::PositiveNumber);
  ioreg.add_flag("-a", selection.plist, "Print the tree as the XML plist of ioreg -a (which --snapshot reads)");
}

ReportOutput selectedIoregOutput(const tvx::RegistryView& view, const std::string& planeName,
                                 const IoregSelection& selection) {
  const auto roots = rootsOf(view, selection);
  const int status = roots.empty() ? 1 : 0;
  return viewedReport(
      [view, planeName, selection](JsonStream& json) {
        writeIoregJson(json, planeName, [&](JsonStream& entries) {
          for (const auto& root : rootsOf(view, selection)) collect(root, 1, selection, entries);
        });
      },
      [view, selection](std::ostream& text) {
        // The plist is made whole by libplist: it is for reading back, rarely of a large tree.
        if (selection.plist) {
          text << selectionPlist(view, selection);
          return;
        }
        for (const auto& root : rootsOf(view, selection)) writeEntry(text, root, "", true, true, 1, selection);
      },
      status);
}

}  // namespace tarvex_cli
