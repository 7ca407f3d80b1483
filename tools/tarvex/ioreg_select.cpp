// SPDX-License-Identifier: MIT
// The selected registry: which entries show, with which properties, drawn as ioreg draws them or
// written as the plist of `ioreg -a`.
#include "ioreg_select.h"

#include <plist/plist.h>
#include <tarvex/efi_layout.h>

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

// Seconds between 1970-01-01 and the plist epoch, 2001-01-01.
constexpr double kPlistEpoch = 978307200.0;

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

plist_t plistOf(const tvx::Value& value) {
  struct Visit {
    plist_t operator()(bool b) const { return plist_new_bool(b ? 1 : 0); }
    plist_t operator()(const tvx::Number& n) const {
      return n.isFloating() ? plist_new_real(n.doubleValue()) : plist_new_uint(n.uint64Value());
    }
    plist_t operator()(const std::string& s) const { return plist_new_string(s.c_str()); }
    plist_t operator()(const tvx::Data& d) const {
      return plist_new_data(reinterpret_cast<const char*>(d.bytes.data()), d.bytes.size());
    }
    plist_t operator()(const tvx::Array& a) const {
      plist_t out = plist_new_array();
      for (const auto& v : a)
        if (plist_t item = plistOf(v)) plist_array_append_item(out, item);
      return out;
    }
    plist_t operator()(const tvx::Dictionary& d) const {
      plist_t out = plist_new_dict();
      for (const auto& [key, v] : d)
        if (plist_t item = plistOf(v)) plist_dict_set_item(out, key.c_str(), item);
      return out;
    }
    plist_t operator()(const tvx::Date& d) const {
      const double since = d.secondsSince1970 - kPlistEpoch;
      const double whole = std::floor(since);
      return plist_new_date(static_cast<int32_t>(whole), static_cast<int32_t>((since - whole) * 1e6));
    }
    plist_t operator()(const tvx::ObjectRef&) const { return nullptr; }
  };
  return std::visit(Visit{}, value.storage());
}

// One entry as `ioreg -a` writes it: its properties and ioreg's own keys, its children inside.
plist_t entryPlist(const Entry& entry, size_t level, const IoregSelection& selection) {
  plist_t dict = plist_new_dict();
  for (const auto& [key, value] : entry.properties())
    if (plist_t item = plistOf(value)) plist_dict_set_item(dict, key.c_str(), item);
  plist_dict_set_item(dict, "IORegistryEntryName", plist_new_string(entry.name().c_str()));
  plist_dict_set_item(dict, "IOObjectClass", plist_new_string(entry.className().c_str()));
  plist_dict_set_item(dict, "IORegistryEntryID", plist_new_uint(entry.entryID()));
  if (entry.location())
    plist_dict_set_item(dict, "IORegistryEntryLocation", plist_new_string(entry.location()->c_str()));
  plist_t children = plist_new_array();
  // An entry with several parents is written once, below its first, so that the tree reads back whole.
  for (const auto& child : shownChildren(entry, level, selection))
    if (isFirstParentOf(entry, child)) plist_array_append_item(children, entryPlist(child, level + 1, selection));
  if (plist_array_get_size(children) > 0)
    plist_dict_set_item(dict, "IORegistryEntryChildren", children);
  else
    plist_free(children);
  return dict;
}

std::string selectionPlist(const tvx::RegistryView& view, const IoregSelection& selection) {
  const auto roots = rootsOf(view, selection);
  plist_t top = nullptr;
  if (!selection.rooted) {
    top = entryPlist(roots.front(), 1, selection);
  } else {
    top = plist_new_array();
    for (const auto& root : roots) plist_array_append_item(top, entryPlist(root, 1, selection));
  }
  char* xml = nullptr;
  uint32_t length = 0;
  plist_to_xml(top, &xml, &length);
  std::string text(xml, length);
  plist_to_xml_free(xml);
  plist_free(top);
  return text;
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
