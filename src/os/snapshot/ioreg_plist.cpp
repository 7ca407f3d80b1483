// SPDX-License-Identifier: MIT
// Turning the nodes of `ioreg -a` output, as libplist reads them once checked (plist/plist_reader.h),
// into entries and values.
#include "os/snapshot/ioreg_plist.h"

#include <plist/plist.h>

#include <cstdint>
#include <limits>
#include <optional>
#include <string>
#include <vector>

#include "os/snapshot/ioreg_xml_plist.h"
#include "plist/plist_checks.h"

namespace tvx::os::snapshot {

using plist::forEachItem;
using plist::stringOf;

namespace {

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

}  // namespace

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
    case PLIST_DATE:
      return Value(plist::dateOf(node));
    case PLIST_ARRAY: {
      Array items;
      const std::vector<plist_t> nodes = plist::plistArrayItems(node);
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
      const std::vector<plist_t> tops = plist::plistArrayItems(top);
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
        const std::vector<plist_t> children = plist::plistArrayItems(kids);
        for (auto it = children.rbegin(); it != children.rend(); ++it) stack.push_back({*it, index});
      }
    }
    return std::move(tree_);
  }

 private:
  ParsedTree tree_;
};

}  // namespace

Result<ParsedTree> parseWholeIoregPlist(std::string_view bytes) {
  auto top = plist::readPlist(bytes);
  if (!top.ok()) return std::move(top).refusal();
  return PlistTreeReader().run(top->get());
}

Result<ParsedTree> parseIoregPlist(std::string_view bytes) {
  // An XML dump is read entry by entry when it has the plain form plist writers give it; the
  // checks come first, so that whatever they refuse is refused alike on either way.
  if (bytes.size() <= std::numeric_limits<uint32_t>::max() && !plist::isBinaryPlist(bytes)) {
    if (auto checked = plist::checkXmlPlist(bytes); !checked.ok()) return std::move(checked).refusal();
    if (auto tree = readXmlPlistEntries(bytes)) return std::move(*tree);
  }
  return parseWholeIoregPlist(bytes);
}

}  // namespace tvx::os::snapshot
