// SPDX-License-Identifier: MIT
// Values as an XML property list, the form `ioreg -a` and the boot loaders' configurations use.
// The library reads and writes plists in one place, with the checks that keep hostile input from
// the plist library; a host application writes through here rather than with a plist library of
// its own.
#pragma once

#include <tarvex/export.h>
#include <tarvex/values.h>

#include <string>

namespace tvx {

// The XML plist whose top object is this value: numbers as <integer> (their 64-bit pattern) or
// <real>, data as <data>, dates as <date>, dictionaries in their keys' order. The document is
// always well-formed XML: a text that XML cannot carry (bytes that are no UTF-8, control bytes, a
// zero byte or carriage return) is written as <data> of its bytes, and such characters of a
// dictionary key, which must stay a text, as U+FFFD. Object references,
// which a plist cannot hold, are left out wherever they stand (a reference as the top object
// leaves an empty dictionary).
[[nodiscard]] TARVEX_API std::string xmlPlistOf(const Value& value);

}  // namespace tvx
