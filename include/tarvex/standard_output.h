// SPDX-License-Identifier: MIT
// Where the library's lines go: nowhere, unless the host asks for them. Tarvex writes
// nothing on a host's standard output of its own accord; the lines it has to tell (the MAC address
// query's "GetMACAddress returned 0x00000005", which a Mac library prints on standard output) go
// to the log hook a host sets, and are dropped while none is set. The tarvex tool sends them to
// standard error.
#pragma once

#include <tarvex/export.h>

#include <functional>
#include <iosfwd>
#include <string_view>

namespace tvx {

// Called with each line whole, without its line feed, by one thread at a time, so that lines of
// concurrent queries never tear (their order is theirs). The hook must not set another hook.
using LogHook = std::function<void(std::string_view line)>;

// From now on every line goes to `hook`; an empty hook drops them again.
TARVEX_API void setLogHook(LogHook hook);

// The hook for a stream: each line is written to `stream` with its line feed and flushed. The
// stream must outlive every later query; nullptr drops the lines again.
TARVEX_API void setStandardOutput(std::ostream* stream);

// Why figures are missing, for a user filing a bug from a machine that answers strangely: for each
// figure left out, one line naming the file, kernel value or registry entry looked for and what
// was found instead ("missing", "unreadable", "another kind"). They go to this hook alone, never
// to the log hook, under the same rules, and are made only while it is set. The library never
// asks for them itself (the tarvex tool does under --debug or TARVEX_DEBUG=1).
TARVEX_API void setDiagnosticHook(LogHook hook);

}  // namespace tvx
