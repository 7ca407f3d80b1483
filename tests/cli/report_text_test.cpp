// SPDX-License-Identifier: MIT
// How the tool words errors and figures: the one-line reason a report is missing, the error
// object in JSON, and the sizes, days and texts of the report views.
#include <gtest/gtest.h>
#include <tarvex/errors.h>

#include "os/mach_status.h"
#include "os/registry.h"
#include "support/scoped_time_zone.h"
#include "value_format.h"

namespace tarvex_cli {
namespace {

// The short name, then what the error names: the component or kernel value, or else the
// operating system's description of the status behind it.
TEST(ErrorLine, NamesWhatIsMissingOrWhy) {
  EXPECT_EQ(errorLine(synthesizeErrorWithObjectAndKey(TarvexErrorComponentNotAvailable, "Battery", "Component")),
            "Component not available: Battery");
  EXPECT_EQ(errorLine(synthesizeErrorExtSCWithObjectAndKey(TarvexErrorSysCtlUnknownKey, 2, "hw.memsize", "Key")),
            "SysCtl called with unknown key: hw.memsize");
  EXPECT_EQ(errorLine(synthesizeErrorExtIO(TarvexErrorPropertyExtraction, tvx::os::kIOReturnNoMemory)),
            std::string("Property extraction failed: ") + tvx::os::mach_error_string(tvx::os::kIOReturnNoMemory));
  EXPECT_EQ(errorLine(synthesizeError(TarvexErrorNoMasterPort)), "No Master Port");
}

TEST(ErrorJson, HoldsCodeTextsEntryAndUnderlyingError) {
  const auto json =
      errorJson(synthesizeErrorExtIOWithObjectAndKey(TarvexErrorIOKit, tvx::os::kIOReturnNoDevice, "SMC", "Component"));
  EXPECT_EQ(json["code"], 3);
  EXPECT_EQ(json["description"], "IOKit call failed, see extended error informations for details");
  EXPECT_EQ(json["failureReason"], "Recovery depends on the exact IOKit error");
  EXPECT_EQ(json["Component"], "SMC");
  EXPECT_EQ(json["underlyingError"]["code"], tvx::os::kIOReturnNoDevice);
  EXPECT_EQ(json["underlyingError"]["description"], tvx::os::mach_error_string(tvx::os::kIOReturnNoDevice));
  EXPECT_EQ(json.size(), 5u);
}

// Sizes in GiB from 1 GiB up and in MiB below; the library's -1 for an unreadable size shows as
// no figure.
TEST(SizeText, ChoosesGiBOrMiB) {
  EXPECT_EQ(gibText(tvx::Number::float64(16.0)), "16.00 GiB");
  EXPECT_EQ(gibText(tvx::Number::float64(0.5)), "512 MiB");
  EXPECT_EQ(gibText(tvx::Number::sint32(-1)), "-");
  EXPECT_EQ(gibText(std::nullopt), "-");
  EXPECT_EQ(mibText(tvx::Number::float64(3072)), "3.00 GiB");
}

TEST(FigureText, KeepsIntegersAndRoundsFloatingValues) {
  EXPECT_EQ(numberText(tvx::Number::sint32(90), 0, "%"), "90 %");
  EXPECT_EQ(numberText(tvx::Number::float64(30.4249), 2, "°C"), "30.42 °C");
  EXPECT_EQ(numberText(std::nullopt, 2, "W"), "-");
  EXPECT_EQ(versionText({11, 1}), "11, 1");
}

TEST(RegistryText, DropsTheStoredZeroBytes) {
  EXPECT_EQ(textOf(std::string("MacBookPro11,1\0", 15)), "MacBookPro11,1");
  EXPECT_EQ(withoutTrailingNul(std::string("\0\0", 2)), "");
  EXPECT_EQ(textOf(std::nullopt), "-");
}

TEST(DateText, IsLocalAndMachineReadable) {
  tvx::testing::ScopedTimeZone zone(tvx::testing::kBerlinZone);
  const tvx::Date midnightUTC{1371081600};  // 2013-06-13T00:00:00Z
  EXPECT_EQ(dateJson(midnightUTC), "2013-06-13T02:00:00+02:00");
  EXPECT_EQ(dayText(midnightUTC), "2013-06-13");
  EXPECT_EQ(dateJson(std::nullopt), nullptr);
  EXPECT_EQ(dayText(tvx::Date{1e300}), "-");
}

}  // namespace
// What reaches a terminal is no control: C0 and C1 controls, in their UTF-8 form or as a lone
// byte (0x9b is CSI to a terminal of 8-bit controls), and bytes that are no UTF-8 show by their
// value; the controls that reorder text show by their code point; other text stays as it is.
TEST(VisibleText, EscapesControlsStrayBytesAndBidirectionalControls) {
  struct Row {
    const char* name;
    std::string text, shown;
  } rows[] = {
      {"escape", "a\x1b[2Jb", "a\\x1b[2Jb"},
      {"C1 as UTF-8",
       "a\xc2\x9b"
       "b",
       "a\\x9bb"},
      {"C1 as a lone byte",
       "a\x9b"
       "b",
       "a\\x9bb"},
      {"a cut sequence", "a\xe2\x80", "a\\xe2\\x80"},
      {"right-to-left override", "evil\xe2\x80\xaetxt.exe", "evil\\u202etxt.exe"},
      {"isolate", "\xe2\x81\xa6x", "\\u2066x"},
      {"plain UTF-8", "Caf\xc3\xa9 \xe2\x82\xac \xf0\x9f\x8d\x8e", "Caf\xc3\xa9 \xe2\x82\xac \xf0\x9f\x8d\x8e"},
  };
  for (const Row& row : rows) EXPECT_EQ(visibleText(row.text), row.shown) << row.name;
}

}  // namespace tarvex_cli
