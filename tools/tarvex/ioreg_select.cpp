// SPDX-License-Identifier: MIT
// The selected registry: which entries show, with which properties, drawn as ioreg draws them or
// written as the plist of `ioreg -a`.
#include "ioreg_select.h"

#include <tarvex/efi_layout.h>
#include <tarvex/plist.h>

#include <algorithm>
#include <cinttypes>
#include <cmath>
#include <cstdint>
#include <cstdio>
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

// Whether an entry's properties show: with -r or -l every entry shown, else the matches.
bool showsProperties(const Entry& entry, const IoregSelection& selection) {
  const bool selecting = selection.className || selection.name || selection.key;
  return selection.rooted || selection.allProperties || !selecting || selection.matches(entry);
}

// --- The walk --------------------------------------------------------------------------------

// One entry as the walk meets it: its level (1 = the first shown), the text drawn before its line,
// whether it is the last of its siblings and whether it is drawn whole, with its properties and
// children (else only its line shows, as the tree text draws a further parent's child).
struct Shown {
  const Entry& entry;
  size_t level;
  const std::string& prefix;
  bool last, whole;
};

// How the walk meets a child below a parent other than its first: as its line alone (the tree
// text), or whole again, as `ioreg -a` writes it at every printing.
enum class Repeats : uint8_t { LineOnly, Whole };

// Walks the shown tree from each root without recursion, so that no depth of tree exhausts the
// stack: `enter` for each entry, `leave` once its children are done. Stops, answering false, once
// more than `limit` entries would be entered.
template <class Enter, class Leave>
bool walkShown(const std::vector<Entry>& roots, const IoregSelection& selection, Repeats repeats, size_t limit,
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
    const bool whole = first || repeats == Repeats::Whole;
    enter(Shown{entry, level, prefix, last, whole});
    auto kids = whole ? shownChildren(entry, level, selection) : std::vector<Entry>();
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

// The tree's lines as ioreg draws them, each escaped for a terminal here (so that -b's bold can
// pass) and cut at -w's width, counted in characters, behind `indent` (-t's path above a subtree).
class TreeText {
 public:
  TreeText(std::ostream& out, const IoregSelection& selection) : out_(out), selection_(selection) {}

  void entry(const Shown& shown) {
    const Entry& entry = shown.entry;
    entryLine(entry, indent_ + shown.prefix);
    if (!shown.whole || !showsProperties(entry, selection_)) return;
    const std::string below = indent_ + shown.prefix + (shown.last ? "  " : "| ");
    const std::string block = below + (shownChildren(entry, shown.level, selection_).empty() ? "  " : "| ");
    const auto numbers = selection_.hexNumbers ? tvx::RegistryNumbers::Hexadecimal : tvx::RegistryNumbers::Decimal;
    line(block + "{");
    for (const auto& [key, value] : entry.properties()) {
      std::string property = block;
      property.append("  \"").append(key).append("\" = ").append(tvx::registryValueText(value, numbers));
      line(property);
    }
    line(block + "}");
    line(block);
  }

  // -t: the entries from Root down to the parent of `entry`, one line each, and the subtree of
  // `entry` indented below them.
  void pathTo(const Entry& entry) {
    std::vector<Entry> above;
    for (auto parent = entry.parent(); parent; parent = parent->parent()) above.push_back(*parent);
    indent_.clear();
    for (auto it = above.rbegin(); it != above.rend(); ++it) {
      entryLine(*it, indent_);
      indent_ += "  ";
    }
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
    size_t room = fullWidth();
    out_ << cut(head, room);
    const std::string shownName = cut(name, room);
    if (selection_.bold && !shownName.empty())
      out_ << "\x1b[1m" << shownName << "\x1b[0m";
    else
      out_ << shownName;
    out_ << cut(tail, room) << '\n';
  }

  size_t fullWidth() const { return selection_.width == 0 ? SIZE_MAX : selection_.width; }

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
        room = fullWidth();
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
  std::string indent_;
};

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
// whole tree, an array of them with -r. An entry with several parents is written whole below each,
// as ioreg does; reading it back finds it one entry by its ID.
void writeSelectionPlist(std::ostream& out, const std::vector<Entry>& roots, const IoregSelection& selection) {
  const PlistFrame frame = plistFrame();
  out << frame.head;
  if (selection.rooted) out << "<array>\n";
  auto hasChildren = [&](const Shown& shown) { return !shownChildren(shown.entry, shown.level, selection).empty(); };
  std::vector<bool> open;  // per entry on the path: whether its children's array was opened
  (void)walkShown(
      roots, selection, Repeats::Whole, SIZE_MAX,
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

// Far beyond any registry's depth, and a bound the walk's counting never nears.
constexpr size_t kMostLevels = size_t{1} << 20;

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
            return CLI::detail::lexical_cast(text, depth) && depth >= 1 && depth <= kMostLevels
                       ? std::string()
                       : "the depth is a number of levels, 1 to " + std::to_string(kMostLevels);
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
  const size_t budget = outputBudget(view);
  if (!walkShown(
          roots, selection, selection.plist ? Repeats::Whole : Repeats::LineOnly, budget, [](const Shown&) {},
          [](const Entry&) {}))
    return refusedReport("the listing would write more than " + std::to_string(budget) +
                             " entries, 64 for each of the registry's (the output budget): select fewer",
                         2);
  const int status = roots.empty() ? 1 : 0;
  ReportOutput output = viewedReport(
      [view, planeName, selection](JsonStream& json) {
        writeIoregJson(json, planeName, [&](JsonStream& entries) {
          // The flat list holds each entry once, where it is met below its first parent.
          (void)walkShown(
              rootsOf(view, selection), selection, Repeats::LineOnly, SIZE_MAX,
              [&](const Shown& shown) {
                if (entries.good() && shown.whole && showsProperties(shown.entry, selection))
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
        TreeText tree(text, selection);
        for (const auto& root : shownRoots) {
          if (selection.paths && selection.rooted) tree.pathTo(root);
          (void)walkShown(
              {root}, selection, Repeats::LineOnly, SIZE_MAX, [&](const Shown& shown) { tree.entry(shown); },
              [](const Entry&) {});
        }
      },
      status);
  // The tree text escapes its own lines; the plist holds no control byte but its line feeds and tabs.
  output.escaped = true;
  return output;
}

}  // namespace tarvex_cli
