// SPDX-License-Identifier: MIT
// Reading `lspci -nn` lines and the tool's `tarvex pci` lines alike, for the tests that hold one
// against the other.
#pragma once

#include <algorithm>
#include <regex>
#include <sstream>
#include <string>
#include <vector>

namespace tvx::testing {

// lspci says "Device" where the database has no name; tarvex leaves the name absent, "(null)".
inline std::string asLspciNames(std::string names) {
  if (names == "(null) (null)") return "Device";
  const std::string absentDevice = " (null)";
  if (names.size() > absentDevice.size() && names.ends_with(absentDevice))
    names.replace(names.size() - absentDevice.size(), absentDevice.size(), " Device");
  return names;
}

// Each "00:02.0 VGA compatible controller [0300]: names [8086:0166] (rev 09)" line in one form,
// sorted: "00:02.0 [0300]: names [8086:0166] (rev 09)". The domain of the position is left out (a
// Mac's lines have none), the class's name too (where pci.ids names no subclass lspci falls back
// to the base class's name, a Mac's line has none), the names as lspci writes them, and the
// subsystem lspci -nn does not show.
inline std::vector<std::string> lspciLines(const std::string& text) {
  static const std::regex line(
      R"(^(?:[0-9a-f]{4,8}:)?([0-9a-f]{2}:[0-9a-f]{2}\.[0-7]) (.*) \[([0-9a-f]{4})\]: (.*) \[([0-9a-f]{4}:[0-9a-f]{4})\]( \(rev [0-9a-f]{2}\))?.*$)");
  std::vector<std::string> lines;
  std::istringstream in(text);
  for (std::string l; std::getline(in, l);) {
    std::smatch m;
    if (std::regex_match(l, m, line))
      lines.push_back(m.str(1) + " [" + m.str(3) + "]: " + asLspciNames(m.str(4)) + " [" + m.str(5) + "]" + m.str(6));
  }
  std::sort(lines.begin(), lines.end());
  return lines;
}

}  // namespace tvx::testing
