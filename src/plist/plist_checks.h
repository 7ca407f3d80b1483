// SPDX-License-Identifier: MIT
// What libplist can be handed. libplist follows nesting by recursion, so a crafted deep file
// would exhaust the stack; it aborts on a dictionary key that is not a C string; and it copies a
// binary plist's shared object once for every reference to it. These checks go through the bytes
// first, without recursion, and refuse them at the byte offset where they could not be handed on.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string_view>

#include "foundation/result.h"

namespace tvx::plist {

// Deep enough for a registry dump (each level of entries adds two: its children array and the
// child's dictionary) and far below what recursion can bear.
inline constexpr size_t kMaxPlistNesting = 1024;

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

// XML: the <array>/<dict> tags, in order, and the text of the elements that hold one; the plain
// truncations (an open <dict> at the end) are caught as well.
[[nodiscard]] Result<void> checkXmlPlist(std::string_view xml);

// Binary: the object graph from the trailer, depth first with memoised heights, so that shared
// objects are visited once and a reference loop is seen, with what the copies libplist makes of
// shared objects add up to, taken from the budget; dictionary keys must be strings.
[[nodiscard]] Result<void> checkBinaryPlist(std::string_view bytes, uint64_t& budget);

}  // namespace tvx::plist
