// SPDX-License-Identifier: MIT
// Writing a registry plane in the tree text of `ioreg -l`, the form the text reader (ioreg_text.h) reads back.
#pragma once

#include <tarvex/registry_view.h>
#include <tarvex/values.h>

#include <iosfwd>
#include <string>

#include "os/registry_tree.h"

namespace tvx::os::snapshot {

// The plane's tree from Root: each entry's line `+-o Name@location  <class X, id 0x...>` and its
// properties in braces. A class whose place in the hierarchy came from the registry's source is
// written with its superclasses (`<class IORegistryEntry:IOService:X, ...>`, root class first, as
// `ioreg -i` does), so that reading the text back teaches the same hierarchy. An entry with
// several parents is written below each of them with its subtree, as ioreg does, until the text
// holds 16 entry lines per entry of the plane; past that, a repeat below a further parent is
// written as its line alone (which reads back the same), so that entries sharing descendants over
// many levels cannot make the text grow without bound.
void writeIoregText(std::ostream& out, const Registry& registry, Plane plane);

// One property value as ioreg writes it: "text", numbers as unsigned 64-bit (or, as `ioreg -x`
// writes them, 0x and hexadecimal digits), Yes/No, <hex> or <"text"> data, (arrays), {dictionaries}.
std::string ioregTextValue(const Value& value, RegistryNumbers numbers = RegistryNumbers::Decimal);

}  // namespace tvx::os::snapshot
