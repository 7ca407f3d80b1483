// SPDX-License-Identifier: MIT
// The error model: the code conversions of TVX_Common and the error-text tables behind them, the
// error domains, and the error objects the synthesizers make (their domain, code and user-info
// entries).
#include <gtest/gtest.h>
#include <tarvex/common.h>
#include <tarvex/errors.h>

#include <cerrno>
#include <cstring>
#include <optional>
#include <string>

#include "os/mach_status.h"
#include "support/row_name.h"

namespace {

using tvx::testing::PrintTo;

struct TextRow {
  const char* name;
  int32_t code;
  std::optional<std::string> shortName, explanation, recovery;
};

// A code yields its three texts only up to 65533: 65534 has texts in the tables but no lookup
// hands them out; negative codes and the gap between 9 and 65533 have none.
const TextRow kTextRows[] = {
    {"Success", 0, "Success", "Nothing bad happened while performing the last operation", "Nothing to recover from"},
    {"SysCtlUnknownKey", 5, "SysCtl called with unknown key", "Requested SysCtl key isn't available on this system",
     "Nothing to do"},
    {"PropertyExtraction", 4, "Property extraction failed",
     "Couldn't get device properties list from IOService, see extended error informations for details",
     "Recovery depends on the exact IOKit error; however, it is most likely due a lack of memory"},
    {"ComponentNotWritable", 9, "Component not writable", "IOKit forbids write access to this component",
     "Nothing to do, privilege escalation won't help"},
    {"General", 65533, "General error", "General error, something went wrong in the program itself!",
     "Reopen the program, then file a bug report"},
    {"UnknownStateIsAboveTheBound", 65534, std::nullopt, std::nullopt, std::nullopt},
    {"GapAfterNine", 10, std::nullopt, std::nullopt, std::nullopt},
    {"Negative", -1, std::nullopt, std::nullopt, std::nullopt},
    {"FarAbove", 0x7fffffff, std::nullopt, std::nullopt, std::nullopt},
};

class ErrorTextLookup : public ::testing::TestWithParam<TextRow> {};

TEST_P(ErrorTextLookup, AnswersTheTablesTextsUpTo65533) {
  const TextRow& row = GetParam();
  EXPECT_EQ(TVX_Common::errorToString(row.code), row.shortName);
  EXPECT_EQ(TVX_Common::errorToExplanation(row.code), row.explanation);
  EXPECT_EQ(TVX_Common::errorToRecovery(row.code), row.recovery);
}

INSTANTIATE_TEST_SUITE_P(Codes, ErrorTextLookup, ::testing::ValuesIn(kTextRows), tvx::testing::RowName());

// A lookup that misses leaves every table with its twelve entries, 65534 still among them.
TEST(ErrorTextTables, MissesAddNoEntries) {
  for (int32_t code : {10, -1, 65534, 70000}) {
    (void)TVX_Common::errorToString(code);
    (void)TVX_Common::errorToExplanation(code);
    (void)TVX_Common::errorToRecovery(code);
  }
  EXPECT_EQ(TarvexErrorStrings.size(), 12u);
  EXPECT_EQ(TarvexErrorReasons.size(), 12u);
  EXPECT_EQ(TarvexErrorRecovery.size(), 12u);
  EXPECT_STREQ(TarvexErrorStrings.at(TarvexErrorUnknownState), "Unknown state");
}

// The domain ends in the label Tarvex; the extended domain is the same identifier plus ".extended".
TEST(ErrorDomains, ExtendedDomainExtendsTheLibraryDomain) {
  ASSERT_GT(TVXErrorDomain.size(), std::strlen(".Tarvex"));
  EXPECT_EQ(TVXErrorDomain.substr(TVXErrorDomain.size() - 7), ".Tarvex");
  EXPECT_EQ(TVXErrorExtendedDomain, TVXErrorDomain + ".extended");
}

// ---- Synthesizers ---------------------------------------------------------------------------

using tvx::NSLocalizedDescriptionKey;
using tvx::NSLocalizedFailureReasonErrorKey;
using tvx::NSUnderlyingErrorKey;

std::string textAt(const tvx::ErrorRef& error, const std::string& key) {
  const tvx::Value* v = tvx::lookup(&error->userInfo(), key);
  return v && v->asString() ? *v->asString() : "<not a text>";
}

// Without extras an error object holds exactly the code's explanation and recovery text.
TEST(SynthesizeError, SuccessHoldsOnlyItsTwoTexts) {
  auto error = synthesizeError(TarvexErrorSuccess);
  EXPECT_EQ(error->domain(), TVXErrorDomain);
  EXPECT_EQ(error->code(), 0);
  EXPECT_EQ(error->userInfo().size(), 2u);
  EXPECT_EQ(textAt(error, NSLocalizedDescriptionKey), "Nothing bad happened while performing the last operation");
  EXPECT_EQ(textAt(error, NSLocalizedFailureReasonErrorKey), "Nothing to recover from");
}

TEST(SynthesizeError, DescriptionIsTheExplanationNotTheShortName) {
  auto error = synthesizeError(TarvexErrorNoMasterPort);
  EXPECT_EQ(error->localizedDescription(), TVX_Common::errorToExplanation(1));
  EXPECT_NE(error->localizedDescription(), TVX_Common::errorToString(1));
}

// A code without texts cannot have absent texts stored, so it gets no text entries.
TEST(SynthesizeError, CodeWithoutTextsHasNoTextEntries) {
  auto error = synthesizeError(TarvexErrorUnknownState);
  EXPECT_EQ(error->code(), 65534);
  EXPECT_TRUE(error->userInfo().empty());
}

TEST(SynthesizeErrorWithObjectAndKey, AddsTheCallersEntryUnchanged) {
  auto error = synthesizeErrorWithObjectAndKey(TarvexErrorComponentNotAvailable, "SMC", "Component");
  EXPECT_EQ(error->code(), 2);
  EXPECT_EQ(error->userInfo().size(), 3u);
  EXPECT_EQ(textAt(error, "Component"), "SMC");
  EXPECT_EQ(textAt(error, NSLocalizedDescriptionKey), "Requested component isn't available on this machine");
  EXPECT_EQ(textAt(error, NSLocalizedFailureReasonErrorKey), "Nothing to do");
  EXPECT_EQ(error->underlyingError(), nullptr);
}

// A device-registry status has its top bit set; the extended error's code is that status read as
// a signed 32-bit value, its description the Mach status text.
TEST(SynthesizeErrorExtIO, UnderlyingErrorCarriesTheSignedStatus) {
  const int32_t status = static_cast<int32_t>(0xE00002C0u);
  auto error = synthesizeErrorExtIO(TarvexErrorPropertyExtraction, status);
  EXPECT_EQ(error->code(), 4);
  EXPECT_EQ(error->userInfo().size(), 3u);
  auto underlying = error->underlyingError();
  ASSERT_NE(underlying, nullptr);
  EXPECT_EQ(underlying->domain(), TVXErrorExtendedDomain);
  EXPECT_EQ(underlying->code(), static_cast<int64_t>(status));
  EXPECT_LT(underlying->code(), 0);
  EXPECT_EQ(underlying->localizedDescription(), std::string(tvx::os::mach_error_string(status)));
  EXPECT_EQ(underlying->userInfo().size(), 1u);
}

TEST(SynthesizeErrorExtIOWithObjectAndKey, HoldsAllFourEntries) {
  auto error = synthesizeErrorExtIOWithObjectAndKey(TarvexErrorIOKit, 5, "Battery", "Component");
  EXPECT_EQ(error->userInfo().size(), 4u);
  EXPECT_EQ(textAt(error, "Component"), "Battery");
  ASSERT_NE(error->underlyingError(), nullptr);
  EXPECT_EQ(error->underlyingError()->localizedDescription(), "(os/kern) failure");
}

// Kernel-value failures are described by strerror of the raw result, -1 included.
TEST(SynthesizeErrorExtSCWithObjectAndKey, UnderlyingErrorIsDescribedByStrerror) {
  auto error = synthesizeErrorExtSCWithObjectAndKey(TarvexErrorSysCtlUnknownKey, -1, "hw.nothing", "Key");
  EXPECT_EQ(error->code(), 5);
  EXPECT_EQ(textAt(error, "Key"), "hw.nothing");
  auto underlying = error->underlyingError();
  ASSERT_NE(underlying, nullptr);
  EXPECT_EQ(underlying->code(), -1);
  EXPECT_EQ(underlying->localizedDescription(), std::string(std::strerror(-1)));
  EXPECT_EQ(tvx::lookup(&error->userInfo(), NSUnderlyingErrorKey)->objectAs<tvx::Error>(), underlying);
}

}  // namespace
