// SPDX-License-Identifier: MIT
// The selected registry: which entries show, with which properties, drawn as ioreg draws them or
// written as the plist of `ioreg -a`.
#include "ioreg_select.h"

#include <tarvex/efi_layout.h>
#include <tarvex/plist.h>

#include <algorithm>
#include <cinttypes>
#include <climits>
#include <cmath>
#include <cstdint>
#include <cstdio>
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

// Whether an entry's properties show: with -r or -l every entry shown, else the matches.
bool showsProperties(const Entry& entry, const IoregSelection& selection) {
  const bool selecting = selection.className || selection.name || selection.key;
  return selection.rooted || selection.allProperties || !selecting || selection.matches(entry);
}

// --- Text ----------------------------------------------------------------------------------------

// The tree's lines as ioreg draws them, each escaped for a terminal here (so that -b's bold can
// pass) and cut at -w's width, counted in characters.
class TreeText {
 public:
  TreeText(std::ostream& out, const IoregSelection& selection) : out_(out), selection_(selection) {}

  void entry(const Entry& entry, const std::string& prefix, bool last, bool full, size_t level) {
    entryLine(entry, prefix);
    if (!full) return;
    const auto kids = shownChildren(entry, level, selection_);
    const std::string below = prefix + (last ? "  " : "| ");
    if (showsProperties(entry, selection_)) {
      const std::string block = below + (kids.empty() ? "  " : "| ");
      line(block + "{");
      const auto numbers = selection_.hexNumbers ? tvx::RegistryNumbers::Hexadecimal : tvx::RegistryNumbers::Decimal;
      for (const auto& [key, value] : entry.properties())
        line(block + "  \"" + key + "\" = " + tvx::registryValueText(value, numbers));
      line(block + "}");
      line(block);
    }
    for (size_t i = 0; i < kids.size(); ++i)
      this->entry(kids[i], below, i + 1 == kids.size(), isFirstParentOf(entry, kids[i]), level + 1);
  }

  // -t: the entries from Root down to the parent of `entry`, one line each; answers the prefix
  // that `entry` is drawn after.
  std::string pathTo(const Entry& entry) {
    std::vector<Entry> above;
    for (auto parent = entry.parent(); parent; parent = parent->parent()) above.push_back(*parent);
    std::string prefix;
    for (auto it = above.rbegin(); it != above.rend(); ++it) {
      entryLine(*it, prefix);
      prefix += "  ";
    }
    return prefix;
  }

 private:
  void entryLine(const Entry& entry, const std::string& prefix) {
    std::string name = entry.name();
    if (entry.location()) name += '@' + *entry.location();
    std::string classText = entry.className();
    if (selection_.classChains) {
      // Root class first, as ioreg -i writes it, without OSObject, which every chain ends in.
      auto chain = entry.classChain();
      if (!chain.empty() && chain.back() == "OSObject") chain.pop_back();
      classText.clear();
      for (auto it = chain.rbegin(); it != chain.rend(); ++it) classText += (classText.empty() ? "" : ":") + *it;
    }
    char id[24];
    std::snprintf(id, sizeof id, "%" PRIx64, entry.entryID());
    line(prefix + "+-o ", name, "  <class " + classText + ", id 0x" + id + ">");
  }

  // One line of up to three parts, the middle one (a name) in bold with -b.
  void line(std::string_view head, std::string_view name = {}, std::string_view tail = {}) {
    size_t room = selection_.width == 0 ? SIZE_MAX : selection_.width;
    out_ << cut(head, room);
    if (!name.empty()) {
      const std::string shown = cut(name, room);
      if (selection_.bold && !shown.empty())
        out_ << "\x1b[1m" << shown << "\x1b[0m";
      else
        out_ << shown;
    }
    out_ << cut(tail, room) << '\n';
  }

  // The escaped text, as much of it as `room` characters hold; `room` keeps what is left. A line
  // feed inside (a text value over several lines) starts a new line with the whole width.
  std::string cut(std::string_view text, size_t& room) const {
    const std::string visible = visibleText(text, true);
    std::string out;
    for (size_t i = 0; i < visible.size();) {
      // A character is its first byte and the continuation bytes (10xxxxxx) after it.
      size_t next = i + 1;
      while (next < visible.size() && (static_cast<unsigned char>(visible[next]) & 0xC0) == 0x80) ++next;
      if (visible[i] == '\n') {
        room = selection_.width == 0 ? SIZE_MAX : selection_.width;
        out += '\n';
      } else if (room > 0) {
        --room;
        out.append(visible, i, next - i);
      }
      i = next;
    }
    return out;
  }

  std::ostream& out_;
  const IoregSelection& selection_;
};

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
  if (showsProperties(entry, selection)) entries.value(ioregEntryJson(entry));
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
      ->check(CLI::Validator(
          [](const std::string& text) {
            size_t depth = 0;
            return CLI::detail::lexical_cast(text, depth) && depth > 0 ? std::string()
                                                                       : "the depth is a number of levels, from 1";
          },
          "DEPTH"));
  ioreg.add_flag("-l", selection.allProperties, "Show the properties of every entry shown, not only of the matches");
  ioreg.add_flag("-i", selection.classChains, "Show each class with its superclasses");
  ioreg.add_flag("-x", selection.hexNumbers, "Show numbers in hexadecimal");
  ioreg.add_flag("-t", selection.paths, "With -r, show the path from Root to each subtree");
  ioreg.add_flag("-b", selection.bold, "Show the names in bold (on a terminal)");
  ioreg.add_option("-w", selection.width, "Cut lines at this many columns (0: no limit, the default)")
      ->type_name("WIDTH");
  ioreg.add_flag("-a", selection.plist, "Print the tree as the XML plist of ioreg -a (which --snapshot reads)");
}

ReportOutput selectedIoregOutput(const tvx::RegistryView& view, const std::string& planeName,
                                 const IoregSelection& selection) {
  const auto roots = rootsOf(view, selection);
  const int status = roots.empty() ? 1 : 0;
  ReportOutput output = viewedReport(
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
        TreeText tree(text, selection);
        for (const auto& root : rootsOf(view, selection)) {
          const std::string prefix = selection.paths && selection.rooted ? tree.pathTo(root) : "";
          tree.entry(root, prefix, true, true, 1);
        }
      },
      status);
  output.escaped = !selection.plist;
  return output;
}

}  // namespace tarvex_cli
