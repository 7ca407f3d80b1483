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

// How many times its own size a binary plist may take once libplist has copied out its shared
// objects.
inline constexpr uint64_t kMaxPlistExpansion = 8;

// XML: the <array>/<dict> tags, in order, and the text of the elements that hold one; the plain
// truncations (an open <dict> at the end) are caught as well.
[[nodiscard]] Result<void> checkXmlPlist(std::string_view xml);

// Binary: the object graph from the trailer, depth first with memoised heights, so that shared
// objects are visited once and a reference loop is seen, with what the copies libplist makes of
// shared objects add up to; dictionary keys must be strings.
[[nodiscard]] Result<void> checkBinaryPlist(std::string_view bytes);

}  // namespace tvx::plist
