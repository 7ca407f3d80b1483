// SPDX-License-Identifier: MIT
// Reading `sysctl -a` text: the line forms of real dumps, the widths of integers, and what is skipped.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <ostream>
#include <string>
#include <variant>
#include <vector>

#include "os/snapshot/kernel_dumps.h"
#include "support/row_name.h"

namespace {

using tvx::os::snapshot::parseSysctlDump;
using tvx::testing::PrintTo;

struct Bytes {
  std::vector<uint8_t> bytes;
  bool known = true;
  friend bool operator==(const Bytes&, const Bytes&) = default;
  friend void PrintTo(const Bytes& value, std::ostream* out) {
    if (value.known) {
      tvx::PrintTo(tvx::Data(value.bytes), out);
    } else {
      *out << "unknown";
    }
  }
};

Bytes valueOf(tvx::os::KernelValueTable& table, const char* name) {
  size_t size = 0;
  if (table.read(name, nullptr, &size) != 0) return {{}, false};
  Bytes value{std::vector<uint8_t>(size)};
  if (table.read(name, value.bytes.data(), &size) != 0) return {{}, false};
  return value;
}

Bytes text(const std::string& s) {
  Bytes b{std::vector<uint8_t>(s.begin(), s.end())};
  b.bytes.push_back(0);
  return b;
}

template <class T>
Bytes integer(T v) {
  Bytes b{std::vector<uint8_t>(sizeof v)};
  std::memcpy(b.bytes.data(), &v, sizeof v);
  return b;
}

struct LineRow {
  const char* name;
  const char* line;
  const char* key;
  Bytes expected;
};

// Integers fitting 32 bits are 4 bytes (the unsigned ones keep their bit pattern) unless the Mac
// holds the name in 8 bytes; everything else, braces, blanks and colons included, is text.
const LineRow kLineRows[] = {
    {"SmallInteger", "hw.packages: 1", "hw.packages", integer(int32_t{1})},
    {"QuadNameSmallValue", "hw.pagesize: 4096", "hw.pagesize", integer(int64_t{4096})},
    {"LargeInteger", "hw.memsize: 17179869184", "hw.memsize", integer(int64_t{17179869184})},
    {"Negative", "net.inet6.ip6.maxfrags: -1", "net.inet6.ip6.maxfrags", integer(int32_t{-1})},
    {"UnsignedThirtyTwoBits", "machdep.cpu.max_ext: 2147483656", "machdep.cpu.max_ext",
     integer(static_cast<int32_t>(2147483656u))},
    {"BeyondThirtyTwoBits", "machdep.cpu.feature_bits: 9221959987971750911", "machdep.cpu.feature_bits",
     integer(int64_t{9221959987971750911})},
    {"Text", "hw.model: MacBookPro11,5", "hw.model", text("MacBookPro11,5")},
    {"TextWithColons", "kern.version: Darwin Kernel Version 19.6.0: Thu Oct 29", "kern.version",
     text("Darwin Kernel Version 19.6.0: Thu Oct 29")},
    {"Braces", "vm.loadavg: { 1.52 1.71 1.80 }", "vm.loadavg", text("{ 1.52 1.71 1.80 }")},
    {"EmptyWithTrailingBlank", "kern.bootargs: ", "kern.bootargs", text("")},
    {"EmptyWithoutBlank", "hw.targettype:", "hw.targettype", text("")},
    {"SeveralNumbersAreText", "hw.cacheconfig: 8 2 2 8", "hw.cacheconfig", text("8 2 2 8")},
    {"OlderEqualsForm", "hw.ncpu = 2", "hw.ncpu", integer(int32_t{2})},
    {"CarriageReturn", "hw.cputype: 7\r", "hw.cputype", integer(int32_t{7})},
};

class SysctlDumpLine : public ::testing::TestWithParam<LineRow> {};

TEST_P(SysctlDumpLine, StoresTheValueAsAMacHoldsIt) {
  auto dump = parseSysctlDump(GetParam().line);
  EXPECT_TRUE(dump.skipped.empty()) << "skipped: " << dump.skipped.front().describe();
  EXPECT_EQ(valueOf(*dump.values, GetParam().key), GetParam().expected);
}

INSTANTIATE_TEST_SUITE_P(Lines, SysctlDumpLine, ::testing::ValuesIn(kLineRows), tvx::testing::RowName());

// Lines that are no pair, and numbers too large to hold, are skipped with their number; blank
// lines are not worth a note.
TEST(SysctlDump, SkipsStrayLinesWithTheirNumbers) {
  auto dump = parseSysctlDump(
      "kern.ostype: Darwin\n"
      "\n"
      "  continued text of the value above\n"
      "hw.ncpu: 8\n"
      "no-dot-name: 1\n"
      "hw.\xff\xfe: 3\n"
      "hw.model MacBookPro11,5\n"
      "   \n"
      "hw.packages: 1\n"
      "hw.memsize: 99999999999999999999");
  ASSERT_EQ(dump.skipped.size(), 5u);
  EXPECT_EQ(dump.skipped[0].line, 3u);
  EXPECT_EQ(dump.skipped[1].line, 5u);
  EXPECT_EQ(dump.skipped[2].line, 6u);
  EXPECT_EQ(dump.skipped[3].line, 7u);
  // A number beyond 64 bits kept as text would read as a number of no width: 0 bytes of memory.
  EXPECT_EQ(dump.skipped[4].describe(), "line 10: a number beyond 64 bits");
  EXPECT_FALSE(dump.values->contains("hw.memsize"));
  EXPECT_TRUE(dump.values->contains("hw.packages"));
  EXPECT_TRUE(dump.values->contains("hw.ncpu"));
  EXPECT_FALSE(dump.values->contains("hw.model"));
}

TEST(SysctlDump, EmptyTextHasNoValues) {
  auto dump = parseSysctlDump("");
  EXPECT_TRUE(dump.skipped.empty());
  EXPECT_FALSE(valueOf(*dump.values, "hw.model").known);
}

}  // namespace
