// SPDX-License-Identifier: MIT
// Reading vm_stat text: the plain form, the first sample of the periodic form, and refusals.
#include <gtest/gtest.h>

#include <string>

#include "os/snapshot/kernel_dumps.h"

namespace {

using tvx::os::snapshot::parseVmStat;

constexpr const char* kPlain =
    "Mach Virtual Memory Statistics: (page size of 16384 bytes)\n"
    "Pages free:                                3712.\n"
    "Pages active:                            312000.\n"
    "Pages inactive:                          309000.\n"
    "Pages speculative:                          288.\n"
    "Pages throttled:                              0.\n"
    "Pages wired down:                        121000.\n"
    "Pages purgeable:                          11000.\n"
    "\"Translation faults\":                 991827421.\n"
    "Pageins:                               10241822.\n"
    "Pageouts:                                 77112.\n"
    "Swapins:                                      0.\n";

// The plain form's free pages lack the speculative ones, which the kernel's counter includes.
TEST(VmStatPlain, CountersWithSpeculativeAddedBack) {
  auto parse = parseVmStat(kPlain);
  ASSERT_TRUE(parse.ok()) << parse.refusal().describe();
  const auto& c = parse->counters;
  EXPECT_EQ(parse->pageSize, 16384u);
  EXPECT_EQ(c.free_count, 4000u);
  EXPECT_EQ(c.active_count, 312000u);
  EXPECT_EQ(c.inactive_count, 309000u);
  EXPECT_EQ(c.wire_count, 121000u);
  EXPECT_EQ(c.speculative_count, 288u);
  EXPECT_EQ(c.purgeable_count, 11000u);
  EXPECT_EQ(c.faults, 991827421u);
  EXPECT_EQ(c.pageouts, 77112u);
  EXPECT_TRUE(parse->skipped.empty());
}

TEST(VmStatPlain, MalformedFigureIsSkippedWithItsLine) {
  std::string text = kPlain;
  text += "Pages purged:                               12x.\n";
  auto parse = parseVmStat(text);
  ASSERT_TRUE(parse.ok());
  ASSERT_EQ(parse->skipped.size(), 1u);
  EXPECT_EQ(parse->skipped[0].line, 13u);
}

TEST(VmStatPlain, WithoutTheFourCountersThereIsNoDump) {
  auto parse = parseVmStat("Mach Virtual Memory Statistics: (page size of 4096 bytes)\nPages free: 12.\n");
  EXPECT_FALSE(parse.ok());
  EXPECT_NE(parse.refusal().describe().find("wired"), std::string::npos);
  EXPECT_FALSE(parseVmStat("").ok());
}

// The periodic form: column names, then samples; only the first sample counts. Old releases
// call the columns "spec" and "wire".
TEST(VmStatPeriodic, FirstSampleOfTheTable) {
  auto parse = parseVmStat(
      "Mach Virtual Memory Statistics: (page size of 4096 bytes)\n"
      "    free   active   specul inactive throttle    wired  prgable   faults     copy    0fill reactive   purged "
      "file-backed anonymous cmprssed cmprssor  dcomprs   comprs  pageins  pageout  swapins swapouts\n"
      "   18016   969442     4000   948110        0   786432    61213  391827K 16839282 213940K  9263014  2317209 "
      "   488213   1433339  1230711   390312  5630210  9104211 10241822    77112   821334  1049115\n"
      "   17000   969000     4000   948000        0   786000    61000      100        1        2        3        4 "
      "        5         6        7        8        9       10       11       12       13       14\n");
  ASSERT_TRUE(parse.ok()) << parse.refusal().describe();
  const auto& c = parse->counters;
  EXPECT_EQ(c.free_count, 22016u);
  EXPECT_EQ(c.active_count, 969442u);
  EXPECT_EQ(c.inactive_count, 948110u);
  EXPECT_EQ(c.wire_count, 786432u);
  EXPECT_EQ(c.faults, 391827u * 1024);
}

TEST(VmStatPeriodic, OldColumnNames) {
  auto parse = parseVmStat(
      "Mach Virtual Memory Statistics: (page size of 4096 bytes)\n"
      "  free active   spec inactive   wire   faults     copy    0fill reactive  pageins  pageout\n"
      " 1000  2000    24    3000   4000  1.5M  10  20  30  40  50\n");
  ASSERT_TRUE(parse.ok()) << parse.refusal().describe();
  EXPECT_EQ(parse->counters.free_count, 1024u);
  EXPECT_EQ(parse->counters.wire_count, 4000u);
  EXPECT_EQ(parse->counters.faults, 1572864u);
}

TEST(VmStatPeriodic, ShortSampleIsRefusedWithItsLine) {
  auto parse = parseVmStat(
      "Mach Virtual Memory Statistics: (page size of 4096 bytes)\n"
      "  free active   spec inactive   wire\n"
      "\n"
      " 1000  2000    24\n");
  EXPECT_FALSE(parse.ok());
  EXPECT_EQ(parse.refusal().describe().rfind("line 4:", 0), 0u) << parse.refusal().describe();
}

TEST(VmStatPeriodic, FigureThatIsNoCountIsRefused) {
  auto parse = parseVmStat(" free active spec inactive wire\n 1 2 3 x 5\n");
  EXPECT_FALSE(parse.ok());
  EXPECT_EQ(parse.refusal().describe().rfind("line 2:", 0), 0u) << parse.refusal().describe();
}

}  // namespace
