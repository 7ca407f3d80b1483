// SPDX-License-Identifier: MIT
// The typed kernel-value readers over an in-memory table: conversions, widths, and the error
// object and untouched value of every failure.
#include <gtest/gtest.h>
#include <tarvex/errors.h>
#include <tarvex/sysctl.h>

#include <cerrno>
#include <cmath>
#include <cstring>
#include <string>

#include "support/row_name.h"
#include "support/scoped_kernel_values.h"

namespace {

using tvx::os::KernelValueTable;
using tvx::testing::PrintTo;

class SysctlReaders : public ::testing::Test {
 protected:
  tvx::testing::ScopedKernelValues values_;
  KernelValueTable& table_ = values_.table();
};

// The result of the kernel-value call decides the code: -1 an unknown key, 0 success, else failure.
TEST(SysctlErrorParser, MapsResultsToCodes) {
  EXPECT_EQ(_sysctlErrorParser(-1), TarvexErrorSysCtlUnknownKey);
  EXPECT_EQ(_sysctlErrorParser(0), TarvexErrorSuccess);
  EXPECT_EQ(_sysctlErrorParser(1), TarvexErrorSysCtlFailed);
  EXPECT_EQ(_sysctlErrorParser(-2), TarvexErrorSysCtlFailed);
}

// Numbers are 4- or 8-byte signed integers read as doubles; every other width reads as 0.0.
struct NumericRow {
  const char* name;
  void (*arrange)(KernelValueTable&);
  double expected;
};

const NumericRow kNumericRows[] = {
    {"Int32", [](KernelValueTable& t) { t.setInt32("k.v", 262144); }, 262144.0},
    {"Int32TopBitIsNegative", [](KernelValueTable& t) { t.setInt32("k.v", static_cast<int32_t>(0x80000001u)); },
     -2147483647.0},
    {"Int64", [](KernelValueTable& t) { t.setInt64("k.v", int64_t{17179869184}); }, 17179869184.0},
    {"Int64AboveTwoTo53Rounds", [](KernelValueTable& t) { t.setInt64("k.v", (int64_t{1} << 53) + 1); },
     9007199254740992.0},
    {"FourteenCharacterText", [](KernelValueTable& t) { t.setText("k.v", "MacBookPro11,1"); }, 0.0},
    {"TwoBytes",
     [](KernelValueTable& t) {
       t.setBytes("k.v", {1, 2});
     },
     0.0},
};

class SysctlNumericReaders : public SysctlReaders, public ::testing::WithParamInterface<NumericRow> {};

TEST_P(SysctlNumericReaders, DoubleAndNumberAgree) {
  GetParam().arrange(table_);
  double d = 42;
  tvx::ErrorRef error;
  ASSERT_TRUE(sysctlDoubleForKey("k.v", d, &error));
  EXPECT_EQ(d, GetParam().expected);
  std::optional<tvx::Number> n;
  ASSERT_TRUE(sysctlNumberForKey("k.v", n, &error));
  ASSERT_TRUE(n.has_value());
  EXPECT_TRUE(n->isFloating()) << "found " << ::testing::PrintToString(*n);
  EXPECT_EQ(n->doubleValue(), GetParam().expected);
  EXPECT_EQ(error, nullptr);
}

INSTANTIATE_TEST_SUITE_P(Widths, SysctlNumericReaders, ::testing::ValuesIn(kNumericRows), tvx::testing::RowName());

// A value of no bytes: the double keeps what it held, the number reads 0.0.
TEST_F(SysctlReaders, EmptyValueLeavesTheDoubleAndGivesNumberZero) {
  table_.setBytes("k.empty", {});
  double d = 42;
  EXPECT_TRUE(sysctlDoubleForKey("k.empty", d, nullptr));
  EXPECT_EQ(d, 42);
  std::optional<tvx::Number> n;
  EXPECT_TRUE(sysctlNumberForKey("k.empty", n, nullptr));
  EXPECT_EQ(tvx::doubleOf(n), 0.0);
}

TEST_F(SysctlReaders, TextReaders) {
  table_.setText("hw.model", "MacBookPro11,1");
  std::string bytes = "old";
  ASSERT_TRUE(sysctlSTDStringForKey("hw.model", bytes, nullptr));
  EXPECT_EQ(bytes, "MacBookPro11,1");
  std::optional<std::string> text;
  ASSERT_TRUE(sysctlNSStringForKey("hw.model", text, nullptr));
  EXPECT_EQ(text, "MacBookPro11,1");
}

// The byte string holds every byte but the last, whatever that byte is: a value whose last byte
// is no NUL (a negative 64-bit number) is read whole into the string's own room first (under
// AddressSanitizer, a read into the string's length alone writes past it).
TEST_F(SysctlReaders, STDStringOfAValueWithoutTerminatorKeepsAllButItsLastByte) {
  table_.setInt64("k.negative", -1);
  std::string bytes = "old";
  ASSERT_TRUE(sysctlSTDStringForKey("k.negative", bytes, nullptr));
  EXPECT_EQ(bytes, std::string(7, '\xff'));
  EXPECT_EQ(bytes.c_str()[bytes.size()], '\0') << "the string's terminator was written over";
}

// A value that is only its NUL is the empty text; bytes that are not UTF-8 give an absent text
// while the read still succeeds; a NUL inside ends the text.
TEST_F(SysctlReaders, NSStringEdgeCases) {
  table_.setText("k.nul", "");
  table_.setBytes("k.latin1", {'c', 0xe9, 0});
  table_.setBytes("k.inner", {'a', 0, 'b', 0});
  std::optional<std::string> text = "old";
  ASSERT_TRUE(sysctlNSStringForKey("k.nul", text, nullptr));
  EXPECT_EQ(text, "");
  ASSERT_TRUE(sysctlNSStringForKey("k.latin1", text, nullptr));
  EXPECT_EQ(text, std::nullopt);
  ASSERT_TRUE(sysctlNSStringForKey("k.inner", text, nullptr));
  EXPECT_EQ(text, "a");
}

TEST_F(SysctlReaders, CStringCopiesTheTextWithItsNul) {
  table_.setText("machdep.cpu.vendor", "GenuineIntel");
  char buffer[16];
  std::memset(buffer, 'x', sizeof buffer);
  ASSERT_TRUE(sysctlCStringForKey("machdep.cpu.vendor", buffer, 13, nullptr));
  EXPECT_STREQ(buffer, "GenuineIntel");
  EXPECT_EQ(buffer[13], 'x');
}

// The caller's buffer is guarded: a text that does not fit fails with code 6 and leaves it as it was.
TEST_F(SysctlReaders, CStringThatDoesNotFitFailsAndLeavesTheBuffer) {
  table_.setText("machdep.cpu.vendor", "GenuineIntel");
  char buffer[12];
  std::memset(buffer, 'x', sizeof buffer);
  tvx::ErrorRef error;
  EXPECT_FALSE(sysctlCStringForKey("machdep.cpu.vendor", buffer, sizeof buffer, &error));
  EXPECT_EQ(std::string(buffer, sizeof buffer), std::string(sizeof buffer, 'x'));
  ASSERT_NE(error, nullptr);
  EXPECT_EQ(error->code(), TarvexErrorSysCtlFailed);
  EXPECT_EQ(*tvx::lookup(&error->userInfo(), "Key")->asString(), "machdep.cpu.vendor");
  EXPECT_EQ(error->underlyingError()->code(), ENOMEM);
}

// Every failing reader gives false, the error of its code for the key with the raw result and its
// strerror text behind it, and keeps its value's place as the contract says.
struct FailureRow {
  const char* name;
  void (*arrange)(KernelValueTable&);
  TarvexError code;
  int32_t status;
};

const FailureRow kFailureRows[] = {
    {"UnknownKey", [](KernelValueTable&) {}, TarvexErrorSysCtlUnknownKey, -1},
    {"ProbeFails", [](KernelValueTable& t) { t.failProbe("k.bad"); }, TarvexErrorSysCtlUnknownKey, -1},
    {"ProbeFailsWithAnotherResult", [](KernelValueTable& t) { t.failProbe("k.bad", 3, EINVAL); },
     TarvexErrorSysCtlFailed, 3},
    {"ReadFailsAfterProbe",
     [](KernelValueTable& t) {
       t.setInt32("k.bad", 5);
       t.failRead("k.bad");
     },
     TarvexErrorSysCtlUnknownKey, -1},
    {"ReadFailsWithAnotherResult",
     [](KernelValueTable& t) {
       t.setText("k.bad", "text");
       t.failRead("k.bad", 7, EIO);
     },
     TarvexErrorSysCtlFailed, 7},
};

class SysctlFailures : public SysctlReaders, public ::testing::WithParamInterface<FailureRow> {
 protected:
  void expectError(const tvx::ErrorRef& error) const {
    ASSERT_NE(error, nullptr);
    EXPECT_EQ(error->domain(), TVXErrorDomain);
    EXPECT_EQ(error->code(), GetParam().code);
    EXPECT_EQ(*tvx::lookup(&error->userInfo(), "Key")->asString(), "k.bad");
    EXPECT_EQ(error->localizedFailureReason(), "Nothing to do");
    auto underlying = error->underlyingError();
    ASSERT_NE(underlying, nullptr);
    EXPECT_EQ(underlying->domain(), TVXErrorExtendedDomain);
    EXPECT_EQ(underlying->code(), GetParam().status);
    EXPECT_EQ(underlying->localizedDescription(), std::string(std::strerror(GetParam().status)));
  }
};

TEST_P(SysctlFailures, NSStringCStringAndNumberKeepTheirValue) {
  GetParam().arrange(table_);
  tvx::ErrorRef error;
  std::optional<std::string> text = "kept";
  EXPECT_FALSE(sysctlNSStringForKey("k.bad", text, &error));
  EXPECT_EQ(text, "kept");
  expectError(error);

  error = nullptr;
  char buffer[8] = "kept";
  EXPECT_FALSE(sysctlCStringForKey("k.bad", buffer, sizeof buffer, &error));
  EXPECT_STREQ(buffer, "kept");
  expectError(error);

  error = nullptr;
  std::optional<tvx::Number> number = tvx::Number::sint32(9);
  EXPECT_FALSE(sysctlNumberForKey("k.bad", number, &error));
  EXPECT_EQ(number, tvx::Number::sint32(9));
  expectError(error);
}

TEST_P(SysctlFailures, DoubleAndSTDStringReportTheError) {
  GetParam().arrange(table_);
  tvx::ErrorRef error;
  double d = 42;
  EXPECT_FALSE(sysctlDoubleForKey("k.bad", d, &error));
  expectError(error);
  error = nullptr;
  std::string bytes;
  EXPECT_FALSE(sysctlSTDStringForKey("k.bad", bytes, &error));
  expectError(error);
}

TEST_P(SysctlFailures, WithoutAnErrorOutParameterOnlyTheResultTells) {
  GetParam().arrange(table_);
  double d = 0;
  EXPECT_FALSE(sysctlDoubleForKey("k.bad", d, nullptr));
  std::optional<std::string> text;
  EXPECT_FALSE(sysctlNSStringForKey("k.bad", text, nullptr));
}

INSTANTIATE_TEST_SUITE_P(Failures, SysctlFailures, ::testing::ValuesIn(kFailureRows), tvx::testing::RowName());

// After the probe reported a size, a failed read leaves the double at 0.0 and the byte string
// (size - 1) NULs long.
TEST_F(SysctlReaders, FailedReadAfterProbeLeavesZeroAndNuls) {
  table_.setText("k.v", "abcd");
  table_.failRead("k.v");
  double d = 42;
  EXPECT_FALSE(sysctlDoubleForKey("k.v", d, nullptr));
  EXPECT_EQ(d, 0.0);
  std::string bytes = "old";
  EXPECT_FALSE(sysctlSTDStringForKey("k.v", bytes, nullptr));
  EXPECT_EQ(bytes, std::string(4, '\0'));
}

// A name with bytes outside 7-bit ASCII still gets an error object; those bytes read as '?'.
TEST_F(SysctlReaders, NonAsciiNameInTheErrorPath) {
  tvx::ErrorRef error;
  double d = 0;
  EXPECT_FALSE(sysctlDoubleForKey("hw.m\xc3\xa9moire", d, &error));
  ASSERT_NE(error, nullptr);
  EXPECT_EQ(*tvx::lookup(&error->userInfo(), "Key")->asString(), "hw.m??moire");
}

// A missing name or buffer is refused like an unknown name or a buffer too small, never read.
TEST_F(SysctlReaders, MissingNameOrBufferFails) {
  tvx::ErrorRef error;
  double d = 0;
  EXPECT_FALSE(sysctlDoubleForKey(nullptr, d, &error));
  ASSERT_NE(error, nullptr);
  EXPECT_EQ(*tvx::lookup(&error->userInfo(), "Key")->asString(), "");
  table_.setText("hw.model", "Mac14,2");
  EXPECT_FALSE(sysctlCStringForKey("hw.model", nullptr, 64, &error));
  EXPECT_EQ(error->code(), TarvexErrorSysCtlFailed);
}

}  // namespace
