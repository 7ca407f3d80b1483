// SPDX-License-Identifier: MIT
// Reading the property list `ioreg -a` writes (XML, or binary after `plutil -convert binary1`):
// each entry a dictionary with IORegistryEntryName, IORegistryEntryID, IOObjectClass, an optional
// IORegistryEntryLocation and IORegistryEntryChildren, its properties inline. libplist does the
// decoding, after a check of the bytes of its own that libplist needs (see ioreg_plist.cpp); the
// checked reading and the conversion of nodes to values serve the other plist-based dumps too.
#pragma once

#include <plist/plist.h>

#include <array>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <string_view>
#include <vector>

#include "foundation/result.h"
#include "os/snapshot/registry_dumps.h"

namespace tvx::os::snapshot {

// The top may be one entry (a whole plane) or an array of entries (`ioreg -a -r`). A refusal
// names the byte offset or the entry where reading stopped. An XML dump in the form plist writers
// give it is read one entry at a time (ioreg_xml_plist.h), so that libplist never holds more than
// one entry's nodes; any other dump is read whole, and the answer is the same either way.
[[nodiscard]] Result<ParsedTree> parseIoregPlist(std::string_view bytes);

// The same, from the nodes of the whole document at once: what a binary dump and any XML the
// entry reader does not follow take.
[[nodiscard]] Result<ParsedTree> parseWholeIoregPlist(std::string_view bytes);

// The whitespace libplist passes over between XML elements.
constexpr bool isPlistSpace(char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n'; }

// The XML elements that hold a text: `<name>text</name>`.
inline constexpr std::array<std::string_view, 6> kPlistTextElements = {"key",  "string", "integer",
                                                                       "real", "data",   "date"};

struct PlistFree {
  void operator()(void* node) const { plist_free(static_cast<plist_t>(node)); }
};
using PlistPtr = std::unique_ptr<void, PlistFree>;

// How many times its own size a file may take once the shared objects of its binary plists are
// copied out, and the bytes beyond that any file may take.
inline constexpr uint64_t kMaxPlistExpansion = 8;
inline constexpr uint64_t kPlistExpansionSlack = uint64_t{1} << 20;
inline constexpr std::string_view kPlistExpansionBudgetName = "expansion budget";
// The budget of a file of that size: a file that holds plists inside its plist (a keyed archive's
// properties blobs) draws every copy, of whichever of them, from this one budget.
constexpr uint64_t plistExpansionBudget(uint64_t fileSize) {
  return kMaxPlistExpansion * fileSize + kPlistExpansionSlack;
}

// The property list (XML or binary) as libplist's nodes, once the bytes are known to be safe to
// hand to libplist: nesting within bounds, no reference loop, and a binary plist whose shared
// objects, copied out as libplist copies them, stay within the budget. What the copies cost is
// taken from `budget` when given (a refusal once it would run out), else from a budget of the
// bytes' own.
[[nodiscard]] Result<PlistPtr> readPlist(std::string_view bytes, uint64_t* budget = nullptr);

// The items of a libplist array, in order: libplist's indexed access walks its list from the
// start each time, so an array is only ever read through this.
std::vector<plist_t> plistArrayItems(plist_t array);

// A node as a registry value (a UID reads as its number); nothing for a kind a registry cannot
// hold or nesting deeper than kMaxValueNesting.
std::optional<Value> plistValue(plist_t node, size_t depth = 0);

// An entry's dictionary as a parsed entry, its IORegistryEntryChildren left to the caller: name,
// class, location and ID from ioreg's keys, the other keys as properties. `index` is the entry's
// place in registry order, which a refusal names until the entry's name is known.
[[nodiscard]] Result<ParsedEntry> plistEntry(plist_t node, size_t index);

}  // namespace tvx::os::snapshot
