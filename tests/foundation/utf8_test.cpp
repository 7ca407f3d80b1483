// SPDX-License-Identifier: MIT
// UTF-8 decoding that must keep a text whose bytes are not all UTF-8.
#include "foundation/utf8.h"

#include <gtest/gtest.h>

namespace {

// Lossy decoding keeps every well-formed character and puts one U+FFFD for each maximal
// ill-formed piece, so a name with a stray Latin-1 byte is kept, not dropped.
TEST(UTF8Lossy, ReplacesEachIllFormedPiece) {
  struct Row {
    const char* name;
    std::string bytes;
    std::string text;
  };
  const Row rows[] = {
      {"ASCII unchanged", "Intel Corporation", "Intel Corporation"},
      {"well-formed unchanged", "Caf\xC3\xA9", "Caf\xC3\xA9"},
      {"Latin-1 byte", "Caf\xE9 GmbH", "Caf\xEF\xBF\xBD GmbH"},
      {"two bad bytes, two replacements",
       "a\xFF\xFE"
       "b",
       "a\xEF\xBF\xBD\xEF\xBF\xBD"
       "b"},
      {"cut-off sequence, one replacement", "ab\xE2\x82", "ab\xEF\xBF\xBD"},
      {"zero byte kept", std::string("a\0b", 3), std::string("a\0b", 3)},
  };
  for (const auto& r : rows) EXPECT_EQ(tvx::decodeUtf8Lossy(r.bytes), r.text) << r.name;
  EXPECT_TRUE(tvx::isValidUtf8(tvx::decodeUtf8Lossy("\xC0\xAF\xED\xA0\x80\xF4\x90\x80\x80")));
}

}  // namespace
