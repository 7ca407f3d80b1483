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
}  // namespace tarvex_cli
