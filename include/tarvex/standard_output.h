// SPDX-License-Identifier: MIT
// Where the library's own printed lines go. Tarvex logs nothing except the diagnostic lines of
// the MAC address query, which a Mac library writes to the process's standard output. A host that
// keeps its standard output for something else (a JSON document, a protocol) sends them elsewhere.
#pragma once

#include <tarvex/export.h>

#include <iosfwd>

namespace tvx {

// From now on the lines go to `stream`, which must outlive every later query; nullptr puts
// standard output back.
TARVEX_API void setStandardOutput(std::ostream* stream);

}  // namespace tvx
