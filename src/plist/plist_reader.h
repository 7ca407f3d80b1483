// SPDX-License-Identifier: MIT
// Property lists (XML or binary) through libplist, for every reader of the library: the checked
// reading that keeps hostile bytes from libplist (plist_checks.h), the ownership of its nodes, the
// walk over a dictionary in its order, the plist epoch its dates count from, and XML out.
#pragma once

#include <plist/plist.h>
#include <tarvex/values.h>

#include <cstdint>
#include <cstdlib>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "foundation/result.h"

namespace tvx::plist {

struct PlistFree {
  void operator()(void* node) const { plist_free(static_cast<plist_t>(node)); }
};
using PlistPtr = std::unique_ptr<void, PlistFree>;

// The property list (XML or binary) as libplist's nodes, once the bytes are known to be safe to
// hand to libplist: within libplist's 4 GB, nesting within bounds, no reference loop, and a binary
// plist whose shared objects, copied out as libplist copies them, stay within a few times the
// budget. What the copies cost is taken from `budget` when given (a refusal once it would run
// out), else from a budget of the bytes' own (plistExpansionBudget). A refusal of the checks names
// the byte offset where they stopped; bytes libplist itself cannot read, or too many of them, are
// refused with no offset.
[[nodiscard]] Result<PlistPtr> readPlist(std::string_view bytes, uint64_t* budget = nullptr);

// The items of a libplist array, in order: libplist's indexed access walks its list from the
// start each time, so an array is only ever read through this.
[[nodiscard]] std::vector<plist_t> plistArrayItems(plist_t array);

// Whether the bytes are a binary plist rather than XML.
[[nodiscard]] bool isBinaryPlist(std::string_view bytes);

// Calls visit(key, value) for each item of a dictionary node, in libplist's order.
template <class Visit>
void forEachItem(plist_t dict, Visit&& visit) {
  plist_dict_iter iter = nullptr;
  plist_dict_new_iter(dict, &iter);
  for (;;) {
    char* key = nullptr;
    plist_t value = nullptr;
    plist_dict_next_item(dict, iter, &key, &value);
    if (!key) break;
    std::unique_ptr<char, decltype(&std::free)> owned(key, &std::free);
    visit(std::string_view(key), value);
  }
  std::free(iter);
}

// The text of a string node; nothing for a missing node or one of another kind.
[[nodiscard]] std::optional<std::string> stringOf(plist_t node);

// The XML plist of a node and all below it, in the order its dictionaries hold their items.
[[nodiscard]] std::string xmlText(plist_t node);

// A date node's time, and a new date node for a time: plists count from 2001-01-01.
[[nodiscard]] Date dateOf(plist_t node);
[[nodiscard]] plist_t newDate(const Date& date);

}  // namespace tvx::plist
