// SPDX-License-Identifier: MIT
// Its own program, so that no earlier test in the same process has loaded ICU already.
#include <gtest/gtest.h>

#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "foundation/icu_library.h"
#include "foundation/unicode_case.h"

namespace {

bool icuIsMapped() {
  std::ifstream maps("/proc/self/maps");
  std::stringstream text;
  text << maps.rdbuf();
  return text.str().find("libicuuc.so") != std::string::npos;
}

// ICU is opened by the first text that needs it, never at load time and never for ASCII texts.
TEST(IcuLoading, WaitsForTheFirstNonAsciiText) {
  ASSERT_FALSE(icuIsMapped()) << "ICU was mapped at program start";
  EXPECT_EQ(tvx::foldedContains("MacBookAir5,2", "AIR"), true);
  EXPECT_EQ(tvx::lowercased("MacBookPro11,1"), "macbookpro11,1");
  EXPECT_FALSE(icuIsMapped()) << "ASCII texts loaded ICU";
  EXPECT_EQ(tvx::lowercased("\xC3\x84rger"), "\xC3\xA4rger");
  EXPECT_TRUE(icuIsMapped());
}

}  // namespace

namespace {

// Another ICU than the one of the build is found by the two file names of its major version; the
// development links, full versions and other ICU libraries do not count.
TEST(IcuLoading, FindsTheInstalledMajorVersionsNewestFirst) {
  const std::vector<std::string> folder = {
      "libicuuc.so.72",  "libicuuc.so.72.1", "libicui18n.so.72", "libicui18n.so.72.1", "libicuuc.so",
      "libicui18n.so",   "libicuuc.so.74",   "libicui18n.so.74", "libicuuc.so.76",     "libicuio.so.76",
      "libicudata.so.7", "libicuuc.so.x",    "libc.so.6",
  };
  EXPECT_EQ(tvx::icuMajorVersions(folder), (std::vector<int>{74, 72}));
  EXPECT_TRUE(tvx::icuMajorVersions({"libicuuc.so.72.1", "libicui18n.so.72.1"}).empty());
}

}  // namespace
