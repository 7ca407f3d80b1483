// SPDX-License-Identifier: MIT
// The public bounded reader at its bound: a file or a stream of exactly the size allowed is read
// whole, one byte more is refused with the bound named (the hostile kinds of file are the rows of
// the pci.ids tests and of the tool's hostile inputs).
#include <gtest/gtest.h>
#include <tarvex/bounded_file.h>

#include <sstream>
#include <string>

#include "support/temp_tree.h"

namespace {

constexpr std::uintmax_t kBound = 1024;

TEST(BoundedFile, ReadsAFileUpToItsBoundAndRefusesOneByteMore) {
  const tvx::testing::TempTree tree({{"fits", std::string(kBound, 'x')}, {"over", std::string(kBound + 1, 'x')}});
  std::string why;
  EXPECT_EQ(tvx::readBoundedFile(tree.root() / "fits", kBound, &why), std::string(kBound, 'x'));
  EXPECT_EQ(why, "");
  EXPECT_EQ(tvx::readBoundedFile(tree.root() / "over", kBound, &why), std::nullopt);
  EXPECT_EQ(why, "larger than 1 KB, refused");
}

TEST(BoundedFile, ReadsAStreamUpToItsBoundAndRefusesOneByteMore) {
  std::istringstream fits(std::string(kBound, 'x'));
  std::istringstream over(std::string(kBound + 1, 'x'));
  std::string why;
  EXPECT_EQ(tvx::readBoundedStream(fits, kBound, &why), std::string(kBound, 'x'));
  EXPECT_EQ(why, "");
  EXPECT_EQ(tvx::readBoundedStream(over, kBound, &why), std::nullopt);
  EXPECT_EQ(why, "larger than 1 KB, refused");
}

}  // namespace
