// SPDX-License-Identifier: MIT
// Where the library's diagnostic lines go: nowhere, unless the host asks for them. Tarvex writes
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

}  // namespace tvx
