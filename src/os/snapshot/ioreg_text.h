// SPDX-License-Identifier: MIT
// Reading the tree text of `ioreg -l` (and `-lw0`, `-i`, `-r`, and output clipped at a terminal's
// width): `+-o Name@location  <class X, id 0x...>` lines whose column gives the depth, each
// followed by its `"key" = value` lines in braces, the values in ioreg's own grammar: "strings"
// (over several lines where they hold line feeds), numbers, Yes/No, <hex> and <"text"> data,
// (arrays), [sets] and {dictionaries}, nested. The value reader is declared too, for the tests of
// that grammar on its own.
#pragma once

#include <tarvex/values.h>

#include <cstddef>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "foundation/result.h"
#include "os/snapshot/registry_dumps.h"

namespace tvx::os::snapshot {

// A dump that starts at "Root" gives the root's properties and children; a pasted subtree
// (`ioreg -r`) gives entries that hang below the root. An entry printed below each of its parents
// comes once per parent, with the same ID. A malformed tree is refused naming the line; a value
// that is no ioreg value leaves its property out, with a warning in the tree.
[[nodiscard]] Result<ParsedTree> parseIoregText(std::string_view text);

// Hands over the next piece of a text by appending it; false once the text has ended.
using TextPieces = std::function<Result<bool>(std::string&)>;
// The same, reading the text a piece at a time: only the text from the line being read on is
// kept, so that a large dump does not stand in memory whole beside the tree read from it.
[[nodiscard]] Result<ParsedTree> parseIoregText(const TextPieces& more);
// Reads the text a piece at a time straight into a plane of the registry, each entry installed
// as installPlane would install it once its properties are read: neither the text nor a tree of
// it stands in memory whole. What the reader left out is answered; after a refusal the builder
// is spoilt.
[[nodiscard]] Result<std::vector<Refusal>> installIoregText(const TextPieces& more, RegistryBuilder& builder,
                                                            Plane plane);

// Parses one whole value. `wholeLine` says the value is all that is left on a property line, so
// a string runs to the line's last quote (a string may hold quotes of its own). A refusal gives
// the column (1-based, counted from the value's start plus `column0`).
[[nodiscard]] Result<Value> parseIoregTextValue(std::string_view text, bool wholeLine, size_t column0 = 1);

}  // namespace tvx::os::snapshot
