// SPDX-License-Identifier: MIT
// Why a figure is missing. Where the library leaves a figure out, it can say which file, kernel
// value or registry entry it looked for and what it found instead ("missing", "unreadable",
// "another kind"), one line per look, for a user filing a bug from a machine that answers
// strangely. The library prints nothing itself and reads no environment variable: the lines go to
// the sink a host sets, and nowhere until it sets one.
#pragma once

#include <tarvex/export.h>

#include <functional>
#include <string_view>

namespace tvx {

// Receives one line at a time, without a line feed. It may be called from any thread that
// queries the library, one call at a time, and must not call back into the library.
using DiagnosticSink = std::function<void(std::string_view line)>;

// From now on the library's diagnostic lines go to `sink`; an empty sink (the start) drops them
// and spares the work of making them.
TARVEX_API void setDiagnosticSink(DiagnosticSink sink);

}  // namespace tvx
