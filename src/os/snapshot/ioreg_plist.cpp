// SPDX-License-Identifier: MIT
// Reading `ioreg -a` output with libplist, then turning its nodes into entries and values.
//
// Before libplist sees the bytes they are checked here, without recursion: libplist follows
// nesting by recursion, so a crafted deep file could exhaust the stack, and it aborts on a
// dictionary key that is not a string. XML: the <array>/<dict> tags, in order, and the text of the
// elements that hold one; the plain truncations (an open <dict> at the end) are caught as well.
// Binary: the object graph from the trailer, depth first with memoised heights, so that shared
// objects are visited once and a reference loop is seen, with what the copies libplist makes of
// shared objects add up to; dictionary keys must be strings.
#include "os/snapshot/ioreg_plist.h"

#include <plist/plist.h>

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <limits>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "foundation/text_scan.h"
#include "os/snapshot/ioreg_xml_plist.h"

namespace tvx::os::snapshot {

namespace {

// ---- What libplist can be handed -------------------------------------------------------------

// Deep enough for a registry dump (each level of entries adds two: its children array and the
// child's dictionary) and far below what recursion can bear.
constexpr size_t kMaxPlistNesting = 1024;

Refusal at(size_t offset, std::string what) { return Refusal::atOffset(offset, std::move(what)); }

// libplist asserts that a dictionary key is a C string: a zero byte, raw or as a character
// reference (&#0;, &#x00;), would stop it.
bool holdsZeroCharacter(std::string_view text) {
  if (text.find('\0') != std::string_view::npos) return true;
  for (size_t ref = text.find("&#"); ref != std::string_view::npos; ref = text.find("&#", ref + 2)) {
    size_t i = ref + 2;
    if (i < text.size() && (text[i] == 'x' || text[i] == 'X')) ++i;
    size_t digits = i;
    while (i < text.size() && text[i] == '0') ++i;
    if (i > digits && i < text.size() && text[i] == ';') return true;
  }
  return false;
}

// The element a "<tag>" opening starts, for the elements that hold text.
std::optional<std::string_view> scalarTag(std::string_view rest) {
  for (std::string_view tag : kPlistTextElements)
    if (rest.size() > tag.size() + 1 && rest[0] == '<' && rest.substr(1, tag.size()) == tag &&
        rest[tag.size() + 1] == '>')
      return tag;
  return std::nullopt;
}

bool allOf(std::string_view text, bool (*allowed)(char)) {
  return std::all_of(text.begin(), text.end(), [&](char c) { return isPlistSpace(c) || allowed(c); });
}

// Whether an element's text can be what the element says it is, so that a refusal can name the
// offset where libplist would only fail.
bool plausibleContent(std::string_view tag, std::string_view text) {
  if (tag == "integer")
    return !text.empty() &&
           allOf(text, [](char c) { return tvx::isHexDigit(c) || c == '-' || c == '+' || c == 'x' || c == 'X'; });
  if (tag == "real")
    return !text.empty() && allOf(text, [](char c) {
      return tvx::isDecimalDigit(c) || c == '-' || c == '+' || c == '.' || c == 'e' || c == 'E' || c == 'n' ||
             c == 'a' || c == 'i' || c == 'f';
    });
  if (tag == "data")
    return allOf(text, [](char c) {
      return tvx::isDecimalDigit(c) || (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || c == '+' || c == '/' ||
             c == '=';
    });
  if (tag == "date")
    return allOf(text, [](char c) { return tvx::isDecimalDigit(c) || c == '-' || c == ':' || c == 'T' || c == 'Z'; });
  return true;
}

// A <dict> or <array> tag as libplist reads one: its name ends at a blank, '/' or '>', and
// attributes may follow (`<array >` opens an array as `<array>` does); `<dict/>` holds nothing.
struct ContainerTag {
  bool isDict;
  bool closing;
  bool empty;  // written as one tag that opens and closes
};
std::optional<ContainerTag> containerTag(std::string_view rest) {
  const bool closing = rest.substr(0, 2) == "</";
  const std::string_view name = rest.substr(closing ? 2 : 1);
  for (std::string_view tag : {"dict", "array"}) {
    if (!name.starts_with(tag) || name.size() == tag.size()) continue;
    const char after = name[tag.size()];
    if (after != '>' && after != '/' && !isPlistSpace(after)) continue;
    const size_t end = name.find('>');
    const bool empty = end != std::string_view::npos && end > 0 && name[end - 1] == '/';
    return ContainerTag{tag == "dict", closing, empty};
  }
  return std::nullopt;
}

// Accepts the XML plist, or refuses it at the byte offset that cannot be handed on.
Result<void> checkXmlPlistNesting(std::string_view xml) {
  struct Open {
    bool isDict;
    size_t offset;
  };
  std::vector<Open> open;
  for (size_t pos = xml.find('<'); pos != std::string_view::npos; pos = xml.find('<', pos + 1)) {
    std::string_view rest = xml.substr(pos);
    auto skipTo = [&](std::string_view end) {
      size_t e = xml.find(end, pos);
      pos = e == std::string_view::npos ? xml.size() : e;
    };
    if (rest.substr(0, 4) == "<!--") {
      skipTo("-->");
    } else if (rest.substr(0, 9) == "<![CDATA[") {
      skipTo("]]>");
    } else if (auto tag = scalarTag(rest)) {
      std::string close = "</" + std::string(*tag) + ">";
      size_t begin = pos + tag->size() + 2;
      size_t end = xml.find(close, begin);
      if (end == std::string_view::npos) return at(pos, "truncated: a <" + std::string(*tag) + "> is not closed");
      std::string_view text = xml.substr(begin, end - begin);
      if (*tag == "key" && holdsZeroCharacter(text)) return at(pos, "a key holds a zero character");
      if (!plausibleContent(*tag, text)) return at(begin, "not the text of a <" + std::string(*tag) + ">");
      pos = end;
    } else if (auto container = containerTag(rest); container && !container->closing) {
      if (container->empty) continue;
      open.push_back({container->isDict, pos});
      if (open.size() > kMaxPlistNesting)
        return at(pos, "nested more than " + std::to_string(kMaxPlistNesting) + " deep");
    } else if (container) {
      bool isDict = container->isDict;
      if (open.empty() || open.back().isDict != isDict)
        return at(pos, std::string(isDict ? "</dict>" : "</array>") + " does not close the open element");
      open.pop_back();
    }
    if (pos >= xml.size()) break;
  }
  if (!open.empty())
    return at(xml.size(), std::string("truncated: the <") + (open.back().isDict ? "dict" : "array") +
                              "> opened at offset " + std::to_string(open.back().offset) + " is not closed");
  return {};
}

uint64_t bigEndian(std::string_view bytes, size_t offset, size_t width) {
  uint64_t v = 0;
  for (size_t i = 0; i < width; ++i) v = (v << 8) | static_cast<uint8_t>(bytes[offset + i]);
  return v;
}

// Accepts the binary plist, or refuses it at the byte offset that cannot be handed on; what its
// copies of shared objects cost is taken from the budget.
Result<void> checkBinaryPlistNesting(std::string_view b, uint64_t& budget) {
  constexpr size_t kHeader = 8, kTrailer = 32;
  if (b.size() < kHeader + kTrailer) return at(b.size(), "truncated binary plist");
  size_t trailer = b.size() - kTrailer;
  size_t offsetWidth = static_cast<uint8_t>(b[trailer + 6]);
  size_t refWidth = static_cast<uint8_t>(b[trailer + 7]);
  uint64_t count = bigEndian(b, trailer + 8, 8);
  uint64_t top = bigEndian(b, trailer + 16, 8);
  uint64_t table = bigEndian(b, trailer + 24, 8);
  if (offsetWidth == 0 || offsetWidth > 8 || refWidth == 0 || refWidth > 8) return at(trailer, "malformed trailer");
  if (count == 0 || top >= count || table >= trailer || count > (trailer - table) / offsetWidth)
    return at(trailer, "the trailer points outside the file");

  auto objectOffset = [&](uint64_t index) {
    return bigEndian(b, static_cast<size_t>(table + index * offsetWidth), offsetWidth);
  };
  // The length of an object whose count sits in its marker (or follows it as an integer object),
  // and where its contents begin.
  auto counted = [&](size_t off, size_t& begin, uint64_t& n) -> bool {
    n = static_cast<uint8_t>(b[off]) & 0x0F;
    begin = off + 1;
    if (n != 0x0F) return true;
    if (begin >= table) return false;
    auto intMarker = static_cast<uint8_t>(b[begin]);
    size_t width = size_t{1} << (intMarker & 0x0F);
    if ((intMarker >> 4) != 0x1 || width > 8 || begin + 1 + width > table) return false;
    n = bigEndian(b, begin + 1, width);
    begin += 1 + width;
    return true;
  };
  // A dictionary key: an ASCII or UTF-16 string without a zero unit (libplist asserts that a
  // key's length is that of a C string).
  std::vector<uint8_t> keyChecked(static_cast<size_t>(count), 0);  // 0: not yet, 1: a key text, 2: not one
  auto isKeyText = [&](uint64_t off) -> bool {
    uint8_t kind = static_cast<uint8_t>(b[off]) >> 4;
    if (kind != 0x5 && kind != 0x6) return false;
    size_t begin = 0;
    uint64_t n = 0;
    if (!counted(static_cast<size_t>(off), begin, n)) return false;
    size_t unit = kind == 0x5 ? 1 : 2;
    if (n > (table - begin) / unit) return false;
    for (uint64_t i = 0; i < n; ++i)
      if (bigEndian(b, static_cast<size_t>(begin + i * unit), unit) == 0) return false;
    return true;
  };
  // What one copy of a leaf costs: its bytes in the file, as far as they lie inside it (libplist
  // refuses a length that runs beyond).
  auto leafSize = [&](uint64_t off) -> uint64_t {
    auto marker = static_cast<uint8_t>(b[off]);
    uint64_t room = table - off;
    switch (marker >> 4) {
      case 0x1:
      case 0x2:
        return std::min<uint64_t>(room, 1 + (uint64_t{1} << (marker & 0x0F)));
      case 0x3:
        return std::min<uint64_t>(room, 9);
      case 0x4:
      case 0x5:
      case 0x6: {
        size_t begin = 0;
        uint64_t n = 0;
        if (!counted(static_cast<size_t>(off), begin, n)) return 1;
        uint64_t unit = (marker >> 4) == 0x6 ? 2 : 1;
        return (begin - off) + std::min<uint64_t>(n, (table - begin) / unit) * unit;
      }
      case 0x8:
        return std::min<uint64_t>(room, 2 + (marker & 0x0F));
      default:
        return 1;
    }
  };
  // The references an object holds: where they start and how many (dictionaries hold keys and
  // values), and the object's own size in the file.
  auto references = [&](uint64_t index, size_t& first, uint64_t& n, uint64_t& size) -> bool {
    uint64_t off = objectOffset(index);
    if (off < kHeader || off >= table) return false;
    auto marker = static_cast<uint8_t>(b[off]);
    uint8_t kind = marker >> 4;
    n = 0;
    first = static_cast<size_t>(off) + 1;
    if (kind != 0xA && kind != 0xC && kind != 0xD) {
      size = leafSize(off);
      return true;
    }
    if (!counted(static_cast<size_t>(off), first, n)) return false;
    if (kind != 0xD) {
      size = (first - off) + n * refWidth;
      return n <= (table - first) / refWidth;
    }
    uint64_t keys = n;
    n *= 2;
    if (n > (table - first) / refWidth) return false;
    size = (first - off) + n * refWidth;
    for (uint64_t k = 0; k < keys; ++k) {
      uint64_t key = bigEndian(b, static_cast<size_t>(first + k * refWidth), refWidth);
      if (key >= count) return false;
      uint8_t& checked = keyChecked[static_cast<size_t>(key)];
      if (checked == 0) {
        uint64_t keyOffset = objectOffset(key);
        checked = keyOffset >= kHeader && keyOffset < table && isKeyText(keyOffset) ? 1 : 2;
      }
      if (checked == 2) return false;
    }
    return true;
  };

  // 0: not seen, 1: on the current path, 2: done, with the height of its subtree and what it
  // costs once copied out whole.
  std::vector<uint8_t> state(static_cast<size_t>(count), 0);
  std::vector<uint32_t> height(static_cast<size_t>(count), 0);
  std::vector<uint64_t> expanded(static_cast<size_t>(count), 0);
  // libplist makes a copy of a shared object for every reference to it, so objects that refer to
  // one object many times over, level upon level, would grow without bound: a file may expand to
  // a few times its size (a keyed archive's shared keys and class names take about its size again).
  const uint64_t expansionLimit = budget;
  struct Frame {
    uint64_t index;
    size_t first;
    uint64_t n, next;
    uint32_t tallestChild;
    uint64_t expanded;
  };
  auto tooDeep = [](size_t offset) {
    return at(offset, "nested more than " + std::to_string(kMaxPlistNesting) + " deep");
  };
  auto grow = [&](Frame& f, uint64_t by) -> Result<void> {
    f.expanded += std::min(by, expansionLimit);
    if (f.expanded > expansionLimit)
      return at(f.first, "shared objects expand to more than " + std::to_string(kMaxPlistExpansion) +
                             " times the file's size (the " + std::string(kPlistExpansionBudgetName) + ")");
    return {};
  };
  std::vector<Frame> path;
  auto enter = [&](uint64_t index) -> Result<void> {
    Frame f{index, 0, 0, 0, 0, 0};
    if (!references(index, f.first, f.n, f.expanded))
      return at(static_cast<size_t>(objectOffset(index)), "malformed object");
    state[static_cast<size_t>(index)] = 1;
    path.push_back(f);
    if (path.size() > kMaxPlistNesting) return tooDeep(static_cast<size_t>(objectOffset(index)));
    return {};
  };
  if (auto e = enter(top); !e.ok()) return e;
  while (!path.empty()) {
    Frame& f = path.back();
    if (f.next == f.n) {
      auto done = static_cast<size_t>(f.index);
      state[done] = 2;
      height[done] = f.tallestChild + 1;
      expanded[done] = f.expanded;
      path.pop_back();
      if (!path.empty()) {
        path.back().tallestChild = std::max(path.back().tallestChild, height[done]);
        if (auto e = grow(path.back(), expanded[done]); !e.ok()) return e;
      }
      continue;
    }
    uint64_t child = bigEndian(b, static_cast<size_t>(f.first + f.next * refWidth), refWidth);
    ++f.next;
    if (child >= count) return at(f.first, "a reference to an object that does not exist");
    if (state[static_cast<size_t>(child)] == 1) return at(f.first, "objects refer to each other in a loop");
    if (state[static_cast<size_t>(child)] == 2) {
      // Shared with an object seen before: its subtree counts at this depth too, and is copied again.
      if (path.size() + height[static_cast<size_t>(child)] > kMaxPlistNesting) return tooDeep(f.first);
      f.tallestChild = std::max(f.tallestChild, height[static_cast<size_t>(child)]);
      if (auto e = grow(f, expanded[static_cast<size_t>(child)]); !e.ok()) return e;
      continue;
    }
    if (auto e = enter(child); !e.ok()) return e;
  }
  budget -= expanded[static_cast<size_t>(top)];
  return {};
}

// ---- From libplist's nodes to a tree ---------------------------------------------------------

// Keys ioreg adds about an entry, not properties of it.
constexpr std::string_view kIoregKeys[] = {
    "IORegistryEntryName",     "IORegistryEntryID",       "IOObjectClass",
    "IORegistryEntryLocation", "IORegistryEntryChildren", "IOObjectRetainCount",
    "IOServiceBusyState",      "IOServiceBusyTime",       "IOServiceState",
};

bool isIoregKey(std::string_view key) {
  for (auto k : kIoregKeys)
    if (k == key) return true;
  return false;
}

// Seconds between the plist epoch (2001-01-01) and 1970-01-01.
constexpr double kPlistEpoch = 978307200.0;

// Calls f(key, value) for each dictionary item, in libplist's order.
template <class F>
void forEachItem(plist_t dict, F&& f) {
  plist_dict_iter iter = nullptr;
  plist_dict_new_iter(dict, &iter);
  while (true) {
    char* key = nullptr;
    plist_t value = nullptr;
    plist_dict_next_item(dict, iter, &key, &value);
    if (!key) break;
    std::unique_ptr<char, decltype(&std::free)> owned(key, &std::free);
    f(std::string_view(key), value);
  }
  std::free(iter);
}

// The text of a string node; nothing for a missing node or one of another kind.
std::optional<std::string> stringOf(plist_t node) {
  if (!node || plist_get_node_type(node) != PLIST_STRING) return std::nullopt;
  uint64_t length = 0;
  const char* s = plist_get_string_ptr(node, &length);
  return std::string(s ? s : "", static_cast<size_t>(length));
}

}  // namespace

std::vector<plist_t> plistArrayItems(plist_t array) {
  std::vector<plist_t> nodes;
  nodes.reserve(plist_array_get_size(array));
  plist_array_iter iter = nullptr;
  plist_array_new_iter(array, &iter);
  for (plist_t item = nullptr;;) {
    plist_array_next_item(array, iter, &item);
    if (!item) break;
    nodes.push_back(item);
  }
  std::free(iter);
  return nodes;
}

std::optional<Value> plistValue(plist_t node, size_t depth) {
  if (depth >= kMaxValueNesting) return std::nullopt;
  switch (plist_get_node_type(node)) {
    case PLIST_BOOLEAN: {
      uint8_t b = 0;
      plist_get_bool_val(node, &b);
      return Value(b != 0);
    }
    case PLIST_UINT:
    case PLIST_UID: {
      uint64_t bits = 0;
      if (plist_get_node_type(node) == PLIST_UINT)
        plist_get_uint_val(node, &bits);
      else
        plist_get_uid_val(node, &bits);
      return Value(dumpNumber(bits));
    }
    case PLIST_REAL: {
      double d = 0;
      plist_get_real_val(node, &d);
      return Value(Number::float64(d));
    }
    case PLIST_STRING:
      return Value(*stringOf(node));
    case PLIST_DATA: {
      uint64_t length = 0;
      const char* p = plist_get_data_ptr(node, &length);
      const auto* bytes = reinterpret_cast<const uint8_t*>(p);
      return Value(Data(std::vector<uint8_t>(bytes, bytes + (p ? length : 0))));
    }
    case PLIST_DATE: {
      int32_t sec = 0, usec = 0;
      plist_get_date_val(node, &sec, &usec);
      return Value(Date{kPlistEpoch + sec + usec / 1e6});
    }
    case PLIST_ARRAY: {
      Array items;
      const std::vector<plist_t> nodes = plistArrayItems(node);
      items.reserve(nodes.size());
      for (plist_t itemNode : nodes) {
        auto item = plistValue(itemNode, depth + 1);
        if (!item) return std::nullopt;
        items.push_back(std::move(*item));
      }
      return Value(std::move(items));
    }
    case PLIST_DICT: {
      Dictionary entries;
      bool ok = true;
      forEachItem(node, [&](std::string_view key, plist_t v) {
        if (!ok) return;
        auto item = plistValue(v, depth + 1);
        if (!item)
          ok = false;
        else
          entries.insert_or_assign(std::string(key), std::move(*item));
      });
      if (!ok) return std::nullopt;
      return Value(std::move(entries));
    }
    default:
      return std::nullopt;
  }
}

Result<ParsedEntry> plistEntry(plist_t node, size_t index) {
  std::string where = "entry " + std::to_string(index + 1) + " in registry order";
  if (plist_get_node_type(node) != PLIST_DICT) return Refusal{where + ": not a dictionary"};

  ParsedEntry e;
  auto name = stringOf(plist_dict_get_item(node, "IORegistryEntryName"));
  auto className = stringOf(plist_dict_get_item(node, "IOObjectClass"));
  if (!name || !className) return Refusal{where + ": IORegistryEntryName or IOObjectClass missing"};
  where = "entry \"" + *name + "\"";
  e.name = std::move(*name);
  e.classChain = std::move(*className);
  e.location = stringOf(plist_dict_get_item(node, "IORegistryEntryLocation"));
  if (plist_t id = plist_dict_get_item(node, "IORegistryEntryID")) {
    if (plist_get_node_type(id) != PLIST_UINT) return Refusal{where + ": IORegistryEntryID is not an integer"};
    uint64_t v = 0;
    plist_get_uint_val(id, &v);
    e.entryID = v;
  }
  bool ok = true;
  forEachItem(node, [&](std::string_view key, plist_t v) {
    if (!ok || isIoregKey(key)) return;
    auto value = plistValue(v, 0);
    if (!value)
      ok = false;
    else
      e.properties.insert_or_assign(std::string(key), std::move(*value));
  });
  if (!ok) return Refusal{where + ": a property nested too deeply or of a kind a registry cannot hold"};
  return e;
}

namespace {

class PlistTreeReader {
 public:
  Result<ParsedTree> run(plist_t top) {
    struct Pending {
      plist_t node;
      std::optional<size_t> parent;
    };
    std::vector<Pending> stack;
    if (plist_get_node_type(top) == PLIST_ARRAY) {
      const std::vector<plist_t> tops = plistArrayItems(top);
      for (auto it = tops.rbegin(); it != tops.rend(); ++it) stack.push_back({*it, std::nullopt});
    } else {
      stack.push_back({top, std::nullopt});
    }
    while (!stack.empty()) {
      auto [node, parent] = stack.back();
      stack.pop_back();
      size_t index = tree_.entries.size();
      auto e = plistEntry(node, index);
      if (!e.ok()) return std::move(e).refusal();
      std::string where = "entry \"" + e->name + "\"";
      tree_.entries.push_back(std::move(*e));
      if (parent)
        tree_.entries[*parent].children.push_back(index);
      else
        tree_.tops.push_back(index);

      if (plist_t kids = plist_dict_get_item(node, "IORegistryEntryChildren")) {
        if (plist_get_node_type(kids) != PLIST_ARRAY)
          return Refusal{where + ": IORegistryEntryChildren is not an array"};
        const std::vector<plist_t> children = plistArrayItems(kids);
        for (auto it = children.rbegin(); it != children.rend(); ++it) stack.push_back({*it, index});
      }
    }
    return std::move(tree_);
  }

 private:
  ParsedTree tree_;
};

}  // namespace

Result<PlistPtr> readPlist(std::string_view bytes, uint64_t* budget) {
  if (bytes.size() > std::numeric_limits<uint32_t>::max()) return Refusal{"too large for a property list"};
  auto length = static_cast<uint32_t>(bytes.size());
  bool binary = plist_is_binary(bytes.data(), length) != 0;
  uint64_t own = plistExpansionBudget(bytes.size());
  if (auto checked = binary ? checkBinaryPlistNesting(bytes, budget ? *budget : own) : checkXmlPlistNesting(bytes);
      !checked.ok())
    return std::move(checked).refusal();

  plist_t raw = nullptr;
  if (binary)
    plist_from_bin(bytes.data(), length, &raw);
  else
    plist_from_xml(bytes.data(), length, &raw);
  PlistPtr top(raw);
  if (!top) return Refusal{binary ? "not a readable binary property list" : "not a readable XML property list"};
  return top;
}

Result<ParsedTree> parseWholeIoregPlist(std::string_view bytes) {
  auto top = readPlist(bytes);
  if (!top.ok()) return std::move(top).refusal();
  return PlistTreeReader().run(top->get());
}

Result<ParsedTree> parseIoregPlist(std::string_view bytes) {
  // An XML dump is read entry by entry when it has the plain form plist writers give it; the
  // checks come first, so that whatever they refuse is refused alike on either way.
  if (bytes.size() <= std::numeric_limits<uint32_t>::max() &&
      !plist_is_binary(bytes.data(), static_cast<uint32_t>(bytes.size()))) {
    if (auto checked = checkXmlPlistNesting(bytes); !checked.ok()) return std::move(checked).refusal();
    if (auto tree = readXmlPlistEntries(bytes)) return std::move(*tree);
  }
  return parseWholeIoregPlist(bytes);
}

}  // namespace tvx::os::snapshot
