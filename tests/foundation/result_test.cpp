// SPDX-License-Identifier: MIT
// How a refusal describes its place: the known parts, in a fixed order, before the message.
#include "foundation/result.h"

#include <gtest/gtest.h>

#include <string>

namespace {

using tvx::Refusal;

// A part of the place that is not known is left out; a byte offset of 0 is known and shown. A
// caller that adds the file or the line keeps what the reader said.
TEST(Refusal, DescribesTheKnownPartsOfItsPlace) {
  struct Row {
    const char* name;
    Refusal refusal;
    std::string text;
  };
  const Row rows[] = {
      {"no place", Refusal{"too large"}, "too large"},
      {"line", Refusal::atLine(3, "missing ','"), "line 3: missing ','"},
      {"column", Refusal::atColumn(6, "malformed number"), "column 6: malformed number"},
      {"first byte", Refusal::atOffset(0, "truncated"), "offset 0: truncated"},
      {"file only", Refusal{"is a folder", "sysctl.txt"}, "sysctl.txt: is a folder"},
      {"column placed on a line of a file", Refusal::atColumn(12, "unexpected '<'").onLine(3).inFile("ioreg.txt"),
       "ioreg.txt: line 3: column 12: unexpected '<'"},
      {"offset in a file", Refusal::atOffset(34, "not the text of a <integer>").inFile("ioreg.plist"),
       "ioreg.plist: offset 34: not the text of a <integer>"},
  };
  for (const auto& r : rows) EXPECT_EQ(r.refusal.describe(), r.text) << r.name;
}

}  // namespace
