// SPDX-License-Identifier: MIT
// Running a command for a live test that compares the tool with the machine or a peer tool.
#pragma once

#include <cstdio>
#include <optional>
#include <string>

namespace tvx::testing {

// The command's standard output; nothing when it cannot be run or ends with a failure status.
inline std::optional<std::string> outputOf(const std::string& command) {
  FILE* pipe = ::popen(command.c_str(), "r");
  if (!pipe) return std::nullopt;
  std::string out;
  char buffer[4096];
  while (size_t n = std::fread(buffer, 1, sizeof buffer, pipe)) out.append(buffer, n);
  if (::pclose(pipe) != 0) return std::nullopt;
  return out;
}

}  // namespace tvx::testing
