// The standard output stand-in: the process's standard output unless a host redirected it
// (tarvex/standard_output.h). Each line is written whole, so lines of concurrent callers never
// tear, although their order is theirs.
#pragma once

#include <string_view>

namespace tvx::os {

// Writes `line` followed by a line feed.
void printLine(std::string_view line);

}  // namespace tvx::os
