// SPDX-License-Identifier: MIT
// The selected registry: which entries show, with which properties, drawn as ioreg draws them or
// written as the plist of `ioreg -a`.
#include "ioreg_select.h"

#include <tarvex/efi_layout.h>
#include <tarvex/plist.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <functional>
#include <memory>
#include <ostream>
#include <string>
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

// --- The walk --------------------------------------------------------------------------------

// One entry as the walk meets it: its level (1 = the first shown), the text drawn before its line,
// whether it is the last of its siblings and whether it is met below its first parent (else only
// its line shows, as ioreg draws a further parent's child).
struct Shown {
  const Entry& entry;
  size_t level;
  const std::string& prefix;
  bool last, first;
};

// Walks the shown tree from each root without recursion, so that no depth of tree exhausts the
// stack: `enter` for each entry, `leave` once its children are done. `repeats` says whether a child
// met below a parent other than its first is entered at all. Stops, answering false, once more
// than `limit` entries would be entered.
template <class Enter, class Leave>
bool walkShown(const std::vector<Entry>& roots, const IoregSelection& selection, bool repeats, size_t limit,
               Enter&& enter, Leave&& leave) {
  struct Level {
    Entry entry;
    std::vector<Entry> children;
    size_t next = 0, level = 1;
    std::string below;  // drawn before the children's "+-o"
  };
  std::vector<Level> path;
  size_t entered = 0;
  // Enters the entry; its children come next when it is met below its first parent.
  auto visit = [&](const Entry& entry, size_t level, const std::string& prefix, bool last, bool first) {
    if (++entered > limit) return false;
    enter(Shown{entry, level, prefix, last, first});
    auto kids = first ? shownChildren(entry, level, selection) : std::vector<Entry>();
    if (kids.empty()) {
      leave(entry);
      return true;
    }
    path.push_back({entry, std::move(kids), 0, level, prefix + (last ? "  " : "| ")});
    return true;
  };
  for (const auto& root : roots) {
    if (!visit(root, 1, "", true, true)) return false;
    while (!path.empty()) {
      Level& top = path.back();
      if (top.next == top.children.size()) {
        const Entry done = top.entry;
        path.pop_back();
        leave(done);
        continue;
      }
      const Entry kid = top.children[top.next++];
      const bool first = isFirstParentOf(top.entry, kid);
      if (!first && !repeats) continue;
      const std::string below = top.below;
      if (!visit(kid, top.level + 1, below, top.next == top.children.size(), first)) return false;
    }
  }
  return true;
}

// What one listing may write: an entry is written again below each further parent and once per
// match that holds it with -r, so a crafted tree (a deep chain whose every entry matches) could
// make the output grow as the square of the registry; past this many entries it is refused.
size_t outputBudget(const tvx::RegistryView& view) { return 64 * view.entries().size() + 4096; }

// --- Text ----------------------------------------------------------------------------------------

void writeEntryText(std::ostream& out, const Shown& shown, const IoregSelection& selection) {
  const Entry& entry = shown.entry;
  out << shown.prefix << "+-o " << entry.name();
  if (entry.location()) out << '@' << *entry.location();
  out << "  <class " << entry.className() << ", id 0x" << std::hex << entry.entryID() << std::dec << ">\n";
  if (!shown.first || !showsProperties(entry, selection)) return;
  const std::string below = shown.prefix + (shown.last ? "  " : "| ");
  const std::string block = below + (shownChildren(entry, shown.level, selection).empty() ? "  " : "| ");
  out << block << "{\n";
  for (const auto& [key, value] : entry.properties())
    out << block << "  \"" << key << "\" = " << tvx::registryValueText(value) << '\n';
  out << block << "}\n" << block << '\n';
}

// --- Plist ---------------------------------------------------------------------------------------

// The plist document around the entries: what comes before the top element and after it.
struct PlistFrame {
  std::string head, tail;
};
PlistFrame plistFrame() {
  const std::string whole = tvx::xmlPlistOf(tvx::Array{});
  const size_t open = whole.find("<array");
  const size_t end = whole.find('>', open) + 1;
  return {whole.substr(0, open), whole.substr(end)};
}

// The opening of one entry's dictionary as `ioreg -a` writes it, its properties and ioreg's own
// keys, then, when it has children shown, the key and the opening of their array.
std::string entryPlistOpening(const Entry& entry, bool withChildren) {
  tvx::Dictionary dict = entry.properties();
  dict.insert_or_assign("IORegistryEntryName", entry.name());
  dict.insert_or_assign("IOObjectClass", entry.className());
  dict.insert_or_assign("IORegistryEntryID", tvx::Number::uint64(entry.entryID()));
  if (entry.location()) dict.insert_or_assign("IORegistryEntryLocation", *entry.location());
  const std::string xml = tvx::xmlPlistOf(dict);
  // The dictionary alone, without the document around it and without its closing tag.
  const size_t open = xml.find("<dict>");
  const size_t close = xml.rfind("</dict>");
  std::string opening = xml.substr(open, close - open);
  if (withChildren) opening += "<key>IORegistryEntryChildren</key>\n<array>\n";
  return opening;
}

// The selection as `ioreg -a` writes it, an entry at a time: one entry's dictionary for the
// whole tree, an array of them with -r. An entry with several parents is written once, below its
// first, so that the tree reads back whole.
void writeSelectionPlist(std::ostream& out, const std::vector<Entry>& roots, const IoregSelection& selection) {
  const PlistFrame frame = plistFrame();
  out << frame.head;
  if (selection.rooted) out << "<array>\n";
  auto hasChildren = [&](const Shown& shown) {
    for (const auto& kid : shownChildren(shown.entry, shown.level, selection))
      if (isFirstParentOf(shown.entry, kid)) return true;
    return false;
  };
  std::vector<bool> open;  // per entry on the path: whether its children's array was opened
  (void)walkShown(
      roots, selection, false, SIZE_MAX,
      [&](const Shown& shown) {
        const bool children = hasChildren(shown);
        out << entryPlistOpening(shown.entry, children);
        open.push_back(children);
      },
      [&](const Entry&) {
        if (open.back()) out << "</array>\n";
        open.pop_back();
        out << "</dict>\n";
      });
  if (selection.rooted) out << "</array>";
  out << frame.tail;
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
      ->check(CLI::Range(size_t{1}, size_t{1} << 20));
  ioreg.add_flag("-a", selection.plist, "Print the tree as the XML plist of ioreg -a (which --snapshot reads)");
}

ReportOutput selectedIoregOutput(const tvx::RegistryView& view, const std::string& planeName,
                                 const IoregSelection& selection) {
  const auto roots = rootsOf(view, selection);
  const size_t budget = outputBudget(view);
  if (!walkShown(
          roots, selection, !selection.plist, budget, [](const Shown&) {}, [](const Entry&) {}))
    return refusedReport("the listing would write more than " + std::to_string(budget) +
                             " entries, 64 for each of the registry's (the output budget): select fewer",
                         2);
  const int status = roots.empty() ? 1 : 0;
  const bool selecting = selection.className || selection.name || selection.key;
  return viewedReport(
      [view, planeName, selection, selecting](JsonStream& json) {
        writeIoregJson(json, planeName, [&](JsonStream& entries) {
          (void)walkShown(
              rootsOf(view, selection), selection, false, SIZE_MAX,
              [&](const Shown& shown) {
                if (entries.good() && (selection.rooted || !selecting || selection.matches(shown.entry)))
                  entries.value(ioregEntryJson(shown.entry));
              },
              [](const Entry&) {});
        });
      },
      [view, selection](std::ostream& text) {
        const auto shownRoots = rootsOf(view, selection);
        if (selection.plist) {
          writeSelectionPlist(text, shownRoots, selection);
          return;
        }
        (void)walkShown(
            shownRoots, selection, true, SIZE_MAX, [&](const Shown& shown) { writeEntryText(text, shown, selection); },
            [](const Entry&) {});
      },
      status);
}

}  // namespace tarvex_cli
