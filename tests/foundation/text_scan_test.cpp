// SPDX-License-Identifier: MIT
// The text-scanning helpers: each table guards one rule, and each row names the case it holds.
#include "foundation/text_scan.h"

#include <gtest/gtest.h>

#include <climits>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "support/row_name.h"

namespace tvx {
namespace {

using namespace std::string_literals;
using tvx::testing::RowName;
using Pieces = std::vector<std::string_view>;

constexpr std::string_view kNul("\0", 1);

// Trimming takes off the blanks of the caller's set and nothing else, at the end asked for.
struct TrimRow {
  const char* name;
  std::string text;
  std::string_view blanks;
  std::string_view start, end, both;
};
class Trim : public ::testing::TestWithParam<TrimRow> {};
TEST_P(Trim, TakesOffTheBlanksOfTheSet) {
  EXPECT_EQ(trimStart(GetParam().text, GetParam().blanks), GetParam().start);
  EXPECT_EQ(trimEnd(GetParam().text, GetParam().blanks), GetParam().end);
  EXPECT_EQ(trim(GetParam().text, GetParam().blanks), GetParam().both);
}
INSTANTIATE_TEST_SUITE_P(
    Rows, Trim,
    ::testing::Values(TrimRow{"blanks", " \ta b\t ", kBlanks, "a b\t ", " \ta b", "a b"},
                      TrimRow{"line_feed_is_no_blank", "x\n", kBlanks, "x\n", "x\n", "x\n"},
                      TrimRow{"carriage_return", "\rx \r", kBlanksAndCarriageReturn, "x \r", "\rx", "x"},
                      TrimRow{"sysfs_value", "Battery \n", kBlanksAndLineEnds, "Battery \n", "Battery", "Battery"},
                      TrimRow{"white_space", "\v\f 0a \n", kWhiteSpace, "0a \n", "\v\f 0a", "0a"},
                      TrimRow{"own_set", "GFX0__", "_", "GFX0__", "GFX0", "GFX0"},
                      TrimRow{"only_blanks", " \t ", kBlanks, "", "", ""}, TrimRow{"empty", "", kBlanks, "", "", ""}),
    RowName());

// What is left stays within the text, so that a reader can tell where it begins.
TEST(Trim, KeepsTheOffsetInTheText) {
  const std::string_view text = "  ab  ";
  EXPECT_EQ(trim(text, kBlanks).data() - text.data(), 2);
  EXPECT_EQ(trimStart(text.substr(0, 2), kBlanks).data() - text.data(), 2);
}

// A C string in a buffer ends at its first NUL, whatever follows.
struct NulRow {
  const char* name;
  std::string text;
  std::string_view before;
};
class BeforeFirstNul : public ::testing::TestWithParam<NulRow> {};
TEST_P(BeforeFirstNul, CutsAtTheFirstNul) { EXPECT_EQ(beforeFirstNul(GetParam().text), GetParam().before); }
INSTANTIATE_TEST_SUITE_P(Rows, BeforeFirstNul,
                         ::testing::Values(NulRow{"terminator", "MacBookPro11,1\0"s, "MacBookPro11,1"},
                                           NulRow{"bytes_after", "ab\0cd\0"s, "ab"}, NulRow{"leading_nul", "\0ab"s, ""},
                                           NulRow{"no_nul", "plain", "plain"}, NulRow{"empty", "", ""}),
                         RowName());

// split keeps every piece, empty ones too, so positions count; tokens keeps the non-empty runs.
struct SplitRow {
  const char* name;
  std::string text;
  std::string_view separators;
  Pieces split, tokens;
};
class Split : public ::testing::TestWithParam<SplitRow> {};
TEST_P(Split, CutsAtEverySeparator) {
  EXPECT_EQ(split(GetParam().text, GetParam().separators), GetParam().split);
  EXPECT_EQ(tokens(GetParam().text, GetParam().separators), GetParam().tokens);
}
INSTANTIATE_TEST_SUITE_P(
    Rows, Split,
    ::testing::Values(
        SplitRow{"empty_piece_kept", "a::b", ":", {"a", "", "b"}, {"a", "b"}},
        SplitRow{"empty_text", "", ":", {""}, {}}, SplitRow{"no_separator", "10", ".", {"10"}, {"10"}},
        SplitRow{"separators_at_the_ends", "/10/", "/", {"", "10", ""}, {"10"}},
        SplitRow{"date", "10/31/13", "/", {"10", "31", "13"}, {"10", "31", "13"}},
        SplitRow{"any_of_the_set", "2:0:0(2:2)", ":(", {"2", "0", "0", "2", "2)"}, {"2", "0", "0", "2", "2)"}},
        SplitRow{"columns",
                 " eth0\t00000000  0003 ",
                 kBlanks,
                 {"", "eth0", "00000000", "", "0003", ""},
                 {"eth0", "00000000", "0003"}},
        SplitRow{"string_list",
                 "example,board-b\0example,soc\0"s,
                 kNul,
                 {"example,board-b", "example,soc", ""},
                 {"example,board-b", "example,soc"}},
        SplitRow{"string_list_without_terminator", "no terminator", kNul, {"no terminator"}, {"no terminator"}},
        SplitRow{"string_list_empty", ""s, kNul, {""}, {}}),
    RowName());

// Every byte is a hexadecimal digit of either case or none; the digit values also serve decimal
// and octal reading.
TEST(HexDigitValue, KnowsEveryByte) {
  for (int c = 0; c < 256; ++c) {
    const char ch = static_cast<char>(c);
    unsigned expected = 255;
    if (c >= '0' && c <= '9') expected = static_cast<unsigned>(c - '0');
    if (c >= 'a' && c <= 'f') expected = static_cast<unsigned>(c - 'a' + 10);
    if (c >= 'A' && c <= 'F') expected = static_cast<unsigned>(c - 'A' + 10);
    EXPECT_EQ(hexDigitValue(ch), expected) << "byte " << c;
    EXPECT_EQ(isHexDigit(ch), expected < 16) << "byte " << c;
    EXPECT_EQ(isDecimalDigit(ch), expected < 10) << "byte " << c;
  }
}

// Two digits make a byte; anything that is no digit makes none.
struct HexByteRow {
  const char* name;
  char high, low;
  std::optional<uint8_t> byte;
};
class HexByte : public ::testing::TestWithParam<HexByteRow> {};
TEST_P(HexByte, ReadsTwoDigits) { EXPECT_EQ(hexByte(GetParam().high, GetParam().low), GetParam().byte); }
INSTANTIATE_TEST_SUITE_P(Rows, HexByte,
                         ::testing::Values(HexByteRow{"lower_case", '4', 'f', 0x4F},
                                           HexByteRow{"upper_case", 'F', 'F', 0xFF}, HexByteRow{"zero", '0', '0', 0x00},
                                           HexByteRow{"bad_high", 'g', '0', std::nullopt},
                                           HexByteRow{"bad_low", '0', ':', std::nullopt},
                                           HexByteRow{"nul", '\0', '0', std::nullopt}),
                         RowName());

// Digit pairs from the start of a text: how far they reach, and the bytes before that point.
struct PairsRow {
  const char* name;
  std::string text;
  std::vector<uint8_t> bytes;
  size_t read;
};
class AppendHexBytes : public ::testing::TestWithParam<PairsRow> {};
TEST_P(AppendHexBytes, ReadsPairsUntilOneFails) {
  std::vector<uint8_t> bytes{0x99};
  EXPECT_EQ(appendHexBytes(GetParam().text, bytes), GetParam().read);
  std::vector<uint8_t> expected{0x99};
  expected.insert(expected.end(), GetParam().bytes.begin(), GetParam().bytes.end());
  EXPECT_EQ(bytes, expected);
}
INSTANTIATE_TEST_SUITE_P(Rows, AppendHexBytes,
                         ::testing::Values(PairsRow{"whole_text", "0aFf", {0x0A, 0xFF}, 4},
                                           PairsRow{"empty", "", {}, 0},
                                           PairsRow{"last_digit_without_partner", "abc", {0xAB}, 2},
                                           PairsRow{"bad_high_digit", "abg0", {0xAB}, 2},
                                           PairsRow{"bad_low_digit", "ab0g", {0xAB}, 3},
                                           PairsRow{"blank_inside", "ab cd", {0xAB}, 2}),
                         RowName());

TEST(HexFromBytes, WritesTwoLowerCaseDigitsPerByte) {
  EXPECT_EQ(hexFromBytes(std::vector<uint8_t>{0x0A, 0xFF, 0x00}), "0aff00");
  EXPECT_EQ(hexFromBytes(std::vector<uint8_t>{}), "");
}

// A value's digits, zeros in front up to the width, as printf's %0*x and %0*X write them.
struct HexNumberRow {
  const char* name;
  uint64_t value;
  size_t minDigits;
  LetterCase letters;
  std::string text;
};
class HexFromNumber : public ::testing::TestWithParam<HexNumberRow> {};
TEST_P(HexFromNumber, WritesLikePrintf) {
  EXPECT_EQ(hexFromNumber(GetParam().value, GetParam().minDigits, GetParam().letters), GetParam().text);
}
INSTANTIATE_TEST_SUITE_P(
    Rows, HexFromNumber,
    ::testing::Values(HexNumberRow{"zero", 0, 1, LetterCase::kLower, "0"},
                      HexNumberRow{"zero_without_width", 0, 0, LetterCase::kLower, "0"},
                      HexNumberRow{"lower_case", 0x8086abcd, 1, LetterCase::kLower, "8086abcd"},
                      HexNumberRow{"upper_case", 0x1f, 1, LetterCase::kUpper, "1F"},
                      HexNumberRow{"padded", 0x1f, 4, LetterCase::kUpper, "001F"},
                      HexNumberRow{"wider_than_the_width", 0x12345, 4, LetterCase::kLower, "12345"},
                      HexNumberRow{"platform_id", 0x0166000b, 8, LetterCase::kUpper, "0166000B"},
                      HexNumberRow{"all_bits", UINT64_MAX, 1, LetterCase::kLower, "ffffffffffffffff"}),
    RowName());

// A leading hexadecimal number may follow white space, a sign and "0x"; it ends at the first
// character that is no hexadecimal digit; none gives 0; beyond 64 bits it saturates. The inline
// reader of pci.ids identifiers and the general one agree.
struct LeadingRow {
  const char* name;
  std::string text;
  int64_t value;
};
class LeadingHexNumber : public ::testing::TestWithParam<LeadingRow> {};
TEST_P(LeadingHexNumber, ReadsLikeStrtoll) {
  EXPECT_EQ(leadingHexNumber(GetParam().text), GetParam().value);
  EXPECT_EQ(leadingNumber(GetParam().text, 16), GetParam().value);
}
INSTANTIATE_TEST_SUITE_P(Rows, LeadingHexNumber,
                         ::testing::Values(LeadingRow{"plain", "8086", 0x8086},
                                           LeadingRow{"digits_end_at_a_non_digit", "12ab  name", 0x12AB},
                                           LeadingRow{"white_space_and_sign", " \t-10", -0x10},
                                           LeadingRow{"0x_prefix", "0x1f", 0x1F},
                                           LeadingRow{"0x_without_digit_is_0", "0xg", 0},
                                           LeadingRow{"no_digits", "xyz", 0}, LeadingRow{"empty", "", 0},
                                           LeadingRow{"saturates_upwards", "99999999999999999999", INT64_MAX},
                                           LeadingRow{"saturates_downwards", "-99999999999999999999", INT64_MIN},
                                           LeadingRow{"smallest_value", "-8000000000000000", INT64_MIN},
                                           LeadingRow{"fifteen_digits", "fffffffffffffff", 0xfffffffffffffff},
                                           LeadingRow{"largest_value", "7fffffffffffffff", INT64_MAX}),
                         RowName());

// The decimal number a text begins with: white space skipped, a sign, digits, the rest ignored.
class LeadingDecimalNumber : public ::testing::TestWithParam<LeadingRow> {};
TEST_P(LeadingDecimalNumber, ReadsLikeStrtoll) { EXPECT_EQ(leadingNumber(GetParam().text, 10), GetParam().value); }
INSTANTIATE_TEST_SUITE_P(
    Rows, LeadingDecimalNumber,
    ::testing::Values(LeadingRow{"plain", "31", 31}, LeadingRow{"leading_space_and_tail", "  42abc", 42},
                      LeadingRow{"negative", "-7", -7}, LeadingRow{"plus_sign", "+3", 3},
                      LeadingRow{"trailing_nul", std::string("13\0", 3), 13}, LeadingRow{"no_number", "abc", 0},
                      LeadingRow{"empty", "", 0}, LeadingRow{"sign_alone", "-", 0},
                      LeadingRow{"too_large", "99999999999999999999", INT64_MAX},
                      LeadingRow{"too_small", "-99999999999999999999", INT64_MIN},
                      LeadingRow{"smallest", "-9223372036854775808", INT64_MIN},
                      LeadingRow{"every_white_space", "\n\v\f\r\t 5", 5}, LeadingRow{"two_signs", "+-5", 0},
                      LeadingRow{"hex_digits_end_it", "12ab", 12}, LeadingRow{"no_0x_prefix", "0x1f", 0}),
    RowName());

// Base 0 tells the base by the prefix, as strtoll does: "0x" hexadecimal, "0" octal.
class LeadingNumberOfAnyBase : public ::testing::TestWithParam<LeadingRow> {};
TEST_P(LeadingNumberOfAnyBase, ReadsLikeStrtoll) { EXPECT_EQ(leadingNumber(GetParam().text, 0), GetParam().value); }
INSTANTIATE_TEST_SUITE_P(Rows, LeadingNumberOfAnyBase,
                         ::testing::Values(LeadingRow{"decimal", "15", 15}, LeadingRow{"hexadecimal", "0x1f", 31},
                                           LeadingRow{"upper_case_prefix", " -0X1F", -31},
                                           LeadingRow{"octal", "017", 15}, LeadingRow{"octal_stops_at_8", "0189", 1},
                                           LeadingRow{"zero", "0", 0}, LeadingRow{"prefix_without_digit", "0xg", 0},
                                           LeadingRow{"saturates", "0xffffffffffffffffff", INT64_MAX}),
                         RowName());

// Whether the digits went beyond the range, which the nearest end alone cannot tell, and how many
// digits were read past the white space and the sign.
struct ClampRow {
  const char* name;
  std::string text;
  int64_t value;
  bool clamped;
  size_t digits;
};
class ScanLeadingNumber : public ::testing::TestWithParam<ClampRow> {};
TEST_P(ScanLeadingNumber, TellsAClampedValue) {
  const LeadingNumber number = scanLeadingNumber(GetParam().text, 10);
  EXPECT_EQ(number.value, GetParam().value);
  EXPECT_EQ(number.clamped, GetParam().clamped);
  EXPECT_EQ(number.digits, GetParam().digits);
}
INSTANTIATE_TEST_SUITE_P(Rows, ScanLeadingNumber,
                         ::testing::Values(ClampRow{"largest", "9223372036854775807", INT64_MAX, false, 19},
                                           ClampRow{"one_beyond", "9223372036854775808", INT64_MAX, true, 19},
                                           ClampRow{"smallest", "-9223372036854775808", INT64_MIN, false, 19},
                                           ClampRow{"one_below", "-9223372036854775809", INT64_MIN, true, 19},
                                           ClampRow{"behind_a_line_feed", "\n +13x", 13, false, 2},
                                           ClampRow{"none", "x", 0, false, 0}),
                         RowName());

// A sysfs identifier: the value without its line end, hexadecimal digits after an optional "0x",
// at most 32 bits; anything else is absent, so a garbled file leaves its key out.
struct SysfsHexRow {
  const char* name;
  std::string text;
  std::optional<uint32_t> expected;
};
class SysfsHexID : public ::testing::TestWithParam<SysfsHexRow> {};
TEST_P(SysfsHexID, Parses) {
  EXPECT_EQ(wholeHexNumber<uint32_t>(trimEnd(GetParam().text, kBlanksAndLineEnds)), GetParam().expected);
}
INSTANTIATE_TEST_SUITE_P(
    Rows, SysfsHexID,
    ::testing::Values(SysfsHexRow{"sysfs_form", "0x8086\n", 0x8086}, SysfsHexRow{"class_code", "0x0c0330\n", 0x0c0330},
                      SysfsHexRow{"without_prefix", "10de", 0x10de}, SysfsHexRow{"upper_case", "0X1AF4\n", 0x1af4},
                      SysfsHexRow{"not_hex", "0xZZZZ\n", std::nullopt},
                      SysfsHexRow{"trailing_garbage", "0x8086 junk\n", std::nullopt},
                      SysfsHexRow{"prefix_only", "0x\n", std::nullopt}, SysfsHexRow{"empty", "\n", std::nullopt},
                      SysfsHexRow{"negative", "-1", std::nullopt},
                      SysfsHexRow{"beyond_32_bits", "0x100000000", std::nullopt}),
    RowName());

// A sysfs decimal: the value without its line end, optionally signed; anything else is absent.
struct SysfsDecimalRow {
  const char* name;
  std::string text;
  std::optional<int64_t> expected;
};
class SysfsDecimal : public ::testing::TestWithParam<SysfsDecimalRow> {};
TEST_P(SysfsDecimal, Parses) {
  EXPECT_EQ(wholeNumber<int64_t>(trimEnd(GetParam().text, kBlanksAndLineEnds)), GetParam().expected);
}
INSTANTIATE_TEST_SUITE_P(Rows, SysfsDecimal,
                         ::testing::Values(SysfsDecimalRow{"plain", "5000000\n", 5000000},
                                           SysfsDecimalRow{"negative", "-1500000\n", -1500000},
                                           SysfsDecimalRow{"garbage", "full\n", std::nullopt},
                                           SysfsDecimalRow{"number_then_text", "12 mV", std::nullopt},
                                           SysfsDecimalRow{"empty", "", std::nullopt},
                                           SysfsDecimalRow{"overflow", "99999999999999999999", std::nullopt}),
                         RowName());

// A whole number takes nothing around its digits: no blanks, no plus sign, no prefix, and a
// minus sign only for a signed type.
TEST(WholeNumber, TakesDigitsOnly) {
  EXPECT_EQ(wholeNumber<int64_t>("-42"), -42);
  EXPECT_EQ(wholeNumber<uint64_t>("18446744073709551615"), UINT64_MAX);
  EXPECT_EQ(wholeNumber<uint64_t>("-1"), std::nullopt);
  EXPECT_EQ(wholeNumber<int64_t>("+1"), std::nullopt);
  EXPECT_EQ(wholeNumber<int64_t>(" 1"), std::nullopt);
  EXPECT_EQ(wholeNumber<int64_t>("1 "), std::nullopt);
  EXPECT_EQ(wholeNumber<unsigned>("65536"), 65536u);
  EXPECT_EQ(wholeNumber<uint8_t>("256"), std::nullopt);
  EXPECT_EQ(wholeNumber<uint32_t>("ffffffff", 16), 0xffffffffu);
  EXPECT_EQ(wholeNumber<uint32_t>("0x1f", 16), std::nullopt);
  EXPECT_EQ(wholeNumber<uint64_t>("1000002a0", 16), 0x1000002a0u);
}

TEST(WholeDouble, TakesTheWholeText) {
  EXPECT_EQ(wholeDouble("2445.410"), 2445.41);
  EXPECT_EQ(wholeDouble("1.5"), 1.5);
  EXPECT_EQ(wholeDouble("-3"), -3.0);
  EXPECT_EQ(wholeDouble("1.5M"), std::nullopt);
  EXPECT_EQ(wholeDouble(" 1"), std::nullopt);
  EXPECT_EQ(wholeDouble(""), std::nullopt);
}

}  // namespace
}  // namespace tvx
