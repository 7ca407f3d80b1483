// SPDX-License-Identifier: MIT
// Reading the property list `ioreg -a` writes (XML, or binary after `plutil -convert binary1`):
// each entry a dictionary with IORegistryEntryName, IORegistryEntryID, IOObjectClass, an optional
// IORegistryEntryLocation and IORegistryEntryChildren, its properties inline. libplist does the
// decoding, after the checks of plist/plist_checks.h; the conversion of nodes to values serves the
// other plist-based dumps too.
#pragma once

#include <cstddef>
#include <optional>
#include <string_view>

#include "foundation/result.h"
#include "os/snapshot/registry_dumps.h"
#include "plist/plist_reader.h"

namespace tvx::os::snapshot {

// The top may be one entry (a whole plane) or an array of entries (`ioreg -a -r`). A refusal
// names the byte offset or the entry where reading stopped. An XML dump in the form plist writers
// give it is read one entry at a time (ioreg_xml_plist.h), so that libplist never holds more than
// one entry's nodes; any other dump is read whole, and the answer is the same either way.
[[nodiscard]] Result<ParsedTree> parseIoregPlist(std::string_view bytes);

// The same, from the nodes of the whole document at once: what a binary dump and any XML the
// entry reader does not follow take.
[[nodiscard]] Result<ParsedTree> parseWholeIoregPlist(std::string_view bytes);

// A node as a registry value (a UID reads as its number); nothing for a kind a registry cannot
// hold or nesting deeper than kMaxValueNesting.
std::optional<Value> plistValue(plist_t node, size_t depth = 0);

// An entry's dictionary as a parsed entry, its IORegistryEntryChildren left to the caller: name,
// class, location and ID from ioreg's keys, the other keys as properties. `index` is the entry's
// place in registry order, which a refusal names until the entry's name is known.
[[nodiscard]] Result<ParsedEntry> plistEntry(plist_t node, size_t index);

}  // namespace tvx::os::snapshot
