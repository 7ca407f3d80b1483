// SPDX-License-Identifier: MIT
// The subcommands of `tarvex efi`, shared between the file that builds strings and the file that
// reads them.
#pragma once

#include <string>
#include <variant>

#include "cli.h"

namespace tarvex_cli {

// What an argument stands for: "-" standard input, the name of a file that exists its bytes, else
// the argument's own text. The refusal to show instead when the file (not a regular file, too
// large) or standard input cannot be read.
[[nodiscard]] std::variant<std::string, ReportOutput> argumentText(const std::string& argument);

// `tarvex efi decode HEX|FILE|-`, with --plist the boot loader's plist of what the string holds.
ReportOutput decodeOutput(const std::string& argument, bool plist);

// `tarvex efi path TEXT|HEX`: a device path's text to its bytes, or its bytes to its text.
ReportOutput pathOutput(const std::string& argument);

}  // namespace tarvex_cli
