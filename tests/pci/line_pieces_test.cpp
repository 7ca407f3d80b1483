// Lines come in pieces as a fixed line buffer hands them over, whatever the read block size.
#include "pci/line_pieces.h"

#include <gtest/gtest.h>

#include <sstream>
#include <string>
#include <vector>

namespace {

std::vector<std::string> piecesOf(const std::string& text, size_t limit, size_t block) {
  std::istringstream in(text);
  tvx::pci::LinePieces pieces(in, limit, block);
  std::vector<std::string> out;
  while (auto p = pieces.next()) out.emplace_back(*p);
  return out;
}

using Pieces = std::vector<std::string>;

// A piece ends after its line feed or when it is full; a last line without a line feed keeps
// its bytes; carriage returns and zero bytes are left alone; block edges change nothing.
TEST(LinePieces, SplitsLikeAFixedLineBuffer) {
  struct Row { const char* name; std::string text; size_t limit; Pieces expected; };
  const Row rows[] = {
      {"lines with line feeds", "ab\ncd\n", 8, {"ab\n", "cd\n"}},
      {"last line without line feed", "ab\ncd", 8, {"ab\n", "cd"}},
      {"empty lines", "\n\nx\n", 8, {"\n", "\n", "x\n"}},
      {"long line in pieces", "abcdefghij\nk\n", 4, {"abcd", "efgh", "ij\n", "k\n"}},
      {"line feed just past a full piece", "abcd\n", 4, {"abcd", "\n"}},
      {"carriage return and zero byte stay", std::string("a\r\n\0b\n", 6), 8, {"a\r\n", std::string("\0b\n", 3)}},
      {"empty text", "", 8, {}},
  };
  for (const auto& r : rows) {
    for (size_t block : {size_t{1}, size_t{3}, size_t{64}})
      EXPECT_EQ(piecesOf(r.text, r.limit, block), r.expected) << r.name << ", block " << block;
  }
}

}  // namespace
