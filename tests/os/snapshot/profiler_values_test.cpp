// SPDX-License-Identifier: MIT
// System Information's display texts read back into numbers: sizes and clocks in any locale's
// form, percentages, counts, MAC addresses, tokens, and the core counts of `number_processors`.
#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

#include "os/snapshot/profiler_report.h"
#include "support/row_name.h"

namespace {

using tvx::os::snapshot::Shown;
using tvx::testing::PrintTo;

constexpr int64_t kKiB = 1024, kMiB = kKiB * 1024, kGiB = kMiB * 1024;

struct DisplayRow {
  const char* name;
  std::optional<Shown> (*read)(std::string_view);
  std::string text;
  std::optional<int64_t> expected;
};

class DisplayText : public ::testing::TestWithParam<DisplayRow> {};

// Each number keeps the text it was read from.
TEST_P(DisplayText, ReadsTheNumberTheLocaleWrote) {
  const auto shown = GetParam().read(GetParam().text);
  ASSERT_EQ(shown.has_value(), GetParam().expected.has_value());
  if (!shown) return;
  EXPECT_EQ(shown->value, *GetParam().expected);
  EXPECT_EQ(shown->text, GetParam().text);
}

using tvx::os::snapshot::displayCount;
using tvx::os::snapshot::displayPercent;
using tvx::os::snapshot::displaySize;
using tvx::os::snapshot::displaySpeed;

INSTANTIATE_TEST_SUITE_P(
    Rows, DisplayText,
    ::testing::Values(
        // Sizes are binary, as System Information means them; an exact count of bytes is grouped.
        DisplayRow{"gigabytes", displaySize, "16 GB", 16 * kGiB},
        DisplayRow{"gigabytesNoBreakSpace", displaySize, "16\u00A0GB", 16 * kGiB},
        DisplayRow{"kilobytesPerCore", displaySize, "256 KB", 256 * kKiB},
        DisplayRow{"decimalPointSize", displaySize, "22.63 GB", static_cast<int64_t>(22.63 * kGiB + 0.5)},
        DisplayRow{"decimalCommaSize", displaySize, "1,5 GB", 3 * kGiB / 2},
        DisplayRow{"frenchUnit", displaySize, "8 Go", 8 * kGiB},
        DisplayRow{"bytesGroupedNarrowNoBreak", displaySize, "463\u202F117\u202F873\u202F152 bytes", 463117873152},
        DisplayRow{"bytesGroupedNoBreak", displaySize, "463\u00A0117\u00A0873\u00A0152 bytes", 463117873152},
        DisplayRow{"bytesGroupedComma", displaySize, "463,117,873,152 bytes", 463117873152},
        DisplayRow{"bytesGroupedPoint", displaySize, "463.117.873.152 Bytes", 463117873152},
        DisplayRow{"sizeWithoutUnit", displaySize, "16", std::nullopt},
        DisplayRow{"sizeWithWord", displaySize, "empty", std::nullopt},
        // Clocks: a decimal comma or point; a group of three after the mark is thousands.
        DisplayRow{"decimalCommaClock", displaySpeed, "2,26 GHz", 2260000000},
        DisplayRow{"decimalPointClock", displaySpeed, "2.3 GHz", 2300000000},
        DisplayRow{"megahertz", displaySpeed, "2400 MHz", 2400000000},
        DisplayRow{"thousandsCommaClock", displaySpeed, "1,600 MHz", 1600000000},
        DisplayRow{"thousandsNarrowNoBreakClock", displaySpeed, "2\u202F667\u00A0MHz", 2667000000},
        DisplayRow{"clockInBytes", displaySpeed, "2 GB", std::nullopt},
        // Percentages with or without a (no-break) space.
        DisplayRow{"percentNoBreakSpace", displayPercent, "100\u00A0%", 100},
        DisplayRow{"percentTight", displayPercent, "91%", 91},
        DisplayRow{"percentWithout", displayPercent, "91", std::nullopt},
        // Whole counts, negative ones and grouped ones.
        DisplayRow{"negativeCount", displayCount, "-1200", -1200},
        DisplayRow{"groupedCount", displayCount, "12\u00A0915", 12915},
        DisplayRow{"fractionIsNoCount", displayCount, "2,5", std::nullopt}),
    tvx::testing::RowName{});

// `number_processors`: the total first, then the counts of each kind, which must add up.
struct ProcRow {
  const char* name;
  std::string text;
  int64_t total;
  std::vector<int64_t> kinds;
  bool fastestFirst;
  size_t warnings;
};

class ProcessorCounts : public ::testing::TestWithParam<ProcRow> {};

TEST_P(ProcessorCounts, SplitsTheCoresIntoKinds) {
  std::vector<tvx::Refusal> warnings;
  auto counts = tvx::os::snapshot::processorCounts(GetParam().text, warnings);
  ASSERT_TRUE(counts.ok()) << counts.refusal().describe();
  EXPECT_EQ(counts->total, GetParam().total);
  EXPECT_EQ(counts->kinds, GetParam().kinds);
  EXPECT_EQ(counts->fastestFirst, GetParam().fastestFirst);
  EXPECT_EQ(counts->text, GetParam().text);
  EXPECT_EQ(warnings.size(), GetParam().warnings);
}

INSTANTIATE_TEST_SUITE_P(Rows, ProcessorCounts,
                         ::testing::Values(ProcRow{"plainIntel", "6", 6, {}, false, 0},
                                           ProcRow{"virtualMachine", "4", 4, {}, false, 0},
                                           ProcRow{"threeFieldM1", "proc 8:4:4", 8, {4, 4}, true, 0},
                                           ProcRow{"threeFieldPro", "proc 10:8:2", 10, {8, 2}, true, 0},
                                           // The order changed with the fourth field: not named here.
                                           ProcRow{"fourFieldUnusedKind", "proc 12:8:4:0", 12, {8, 4}, false, 0},
                                           ProcRow{"fourFieldThreeKinds", "proc 14:4:6:4", 14, {4, 6, 4}, false, 0},
                                           // Kinds that do not add up: the total only, and a warning.
                                           ProcRow{"inconsistent", "proc 8:4:2", 8, {}, false, 1},
                                           ProcRow{"totalOnly", "proc 8", 8, {}, false, 0}),
                         tvx::testing::RowName{});

struct BadProcRow {
  const char* name;
  std::string text;
};

class BadProcessorCounts : public ::testing::TestWithParam<BadProcRow> {};

TEST_P(BadProcessorCounts, AreRefused) {
  std::vector<tvx::Refusal> warnings;
  EXPECT_FALSE(tvx::os::snapshot::processorCounts(GetParam().text, warnings).ok());
}

INSTANTIATE_TEST_SUITE_P(Rows, BadProcessorCounts,
                         ::testing::Values(BadProcRow{"word", "eight"}, BadProcRow{"zero", "0"},
                                           BadProcRow{"emptyField", "proc 8::4"}, BadProcRow{"zeroTotal", "proc 0:0:0"},
                                           BadProcRow{"fiveFields", "proc 8:2:2:2:2"}),
                         tvx::testing::RowName{});

// Tokens read as the words they stand for; MAC addresses in either case and separator.
TEST(ProfilerTokens, ReadAsTheirWords) {
  using tvx::os::snapshot::displayBoolean;
  using tvx::os::snapshot::untokened;
  EXPECT_EQ(untokened("sppci_vendor_Apple"), "Apple");
  EXPECT_EQ(untokened("spdisplays_yes"), "yes");
  EXPECT_EQ(untokened("activation_lock_enabled"), "enabled");
  EXPECT_EQ(untokened("Intel"), "Intel");
  EXPECT_EQ(untokened("sppci_model name"), "sppci_model name");
  EXPECT_EQ(displayBoolean("spdisplays_yes"), true);
  EXPECT_EQ(displayBoolean("FALSE"), false);
  EXPECT_EQ(displayBoolean("Enabled"), true);
  EXPECT_EQ(displayBoolean("Normal"), std::nullopt);
}

TEST(ProfilerMacAddress, ReadsSixBytes) {
  using tvx::os::snapshot::macAddress;
  const std::array<uint8_t, 6> expected{0x02, 0x1a, 0x2b, 0x3c, 0x4d, 0x5e};
  EXPECT_EQ(macAddress("02:1a:2b:3c:4d:5e"), expected);
  EXPECT_EQ(macAddress("02-1A-2B-3C-4D-5E"), expected);
  EXPECT_EQ(macAddress("02:1a:2b:3c:4d"), std::nullopt);
  EXPECT_EQ(macAddress("02:1a:2b:3c:4d:5g"), std::nullopt);
}

}  // namespace
