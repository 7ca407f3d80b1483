// SPDX-License-Identifier: MIT
// The platform report on hand-made machines: what it reads from the platform expert, the SMC and
// the boot ROM, which missing parts stop it, and what a refresh changes.
#include <gtest/gtest.h>
#include <tarvex/errors.h>
#include <tarvex/platform_report.h>
#include <tarvex/standard_output.h>

#include "foundation/dates.h"
#include "os/fault_injection.h"
#include "os/registry.h"
#include "support/handle_leak_check.h"
#include "support/mac_fixture.h"
#include "support/row_name.h"
#include "support/scoped_source.h"
#include "support/scoped_time_zone.h"

namespace {

using tvx::testing::MacShape;
using tvx::testing::PrintTo;
using tvx::testing::ScopedSource;
namespace faults = tvx::os::faults;

std::optional<std::string> componentOf(const tvx::ErrorRef& error) {
  const tvx::Value* v = error ? tvx::lookup(&error->userInfo(), "Component") : nullptr;
  return v && v->asString() ? std::optional(*v->asString()) : std::nullopt;
}

// Every test proves that the report released each handle it obtained, once.
class PlatformReportTest : public ::testing::Test {
 protected:
  // Declared first, so that it checks after the source and the reports are gone.
  tvx::testing::HandleLeakCheck leakCheck_;

  std::shared_ptr<TarvexPlatformReport> make(const MacShape& shape, tvx::ErrorRef* error, uint32_t port = 0) {
    guard_.emplace(tvx::testing::macSource(shape));
    return TarvexPlatformReport::initWithMasterPort(port, error);
  }
  // Puts another machine in place of the first; handles the report holds stay valid.
  void replaceMachine(const MacShape& shape) { guard_->source().setRegistry(tvx::testing::buildRegistry(shape)); }

  faults::ScopedFaults faults_;
  tvx::testing::ScopedTimeZone zone_{tvx::testing::kBerlinZone};
  std::optional<ScopedSource> guard_;
};

// The boot ROM is the one rom node below the device tree's root, whatever its unit address (the
// 12-inch MacBook's is rom@e0000).
TEST_F(PlatformReportTest, TheBootROMAtAnyUnitAddress) {
  for (const char* address : {"0", "e0000", "ffe00000"}) {
    MacShape shape = MacShape::laptop();
    shape.romAddress = address;
    auto report = make(shape, nullptr);
    ASSERT_NE(report, nullptr) << address;
    EXPECT_EQ(report->romVersion(), std::string("MBP111.88Z.0138.B00.1310311702\0", 31)) << address;
  }
}

TEST_F(PlatformReportTest, LaptopGivesEveryValue) {
  tvx::ErrorRef error;
  auto report = make(MacShape::laptop(), &error);
  ASSERT_NE(report, nullptr);
  EXPECT_EQ(error, nullptr) << "nothing failed, so nothing was stored";
  EXPECT_EQ(report->model(), std::string("MacBookPro11,1\0", 15));
  EXPECT_EQ(report->family(), TarvexDeviceFamilyMacBookPro);
  EXPECT_EQ(report->version().major, 11u);
  EXPECT_EQ(report->version().minor, 1u);
  EXPECT_EQ(report->serial(), "C02TEST0FAKE");
  EXPECT_EQ(report->uuid(), "12345678-9ABC-DEF0-1234-56789ABCDEF0");
  EXPECT_EQ(report->boardID(), std::string("Mac-189A3D4F975D5FFC\0", 21));
  EXPECT_EQ(report->romVersion(), std::string("MBP111.88Z.0138.B00.1310311702\0", 31));
  ASSERT_TRUE(report->romReleaseDate());
  EXPECT_EQ(tvx::iso8601LocalText(*report->romReleaseDate()), "2013-10-31T00:00:00+01:00");
  EXPECT_EQ(report->smcVersion(), "2.16f68");
  EXPECT_EQ(report->shutdownCause(), tvx::Number::sint32(5));
  EXPECT_EQ(report->sleepCause(), tvx::Number::sint32(3));
  EXPECT_EQ(report->endianness(), TarvexEndiannessLittle);
  EXPECT_EQ(report->memorySize(), tvx::Number::float64(16.0));
  EXPECT_EQ(report->platform(), TarvexPlatformOSX);
}

// Without the platform expert there is no report; without the SMC or the boot ROM there is one,
// and the error names what was missing.
struct MissingRow {
  const char* name;
  void (*remove)(MacShape&);
  bool reportMade;
  const char* component;
};

class PlatformReportMissing : public PlatformReportTest, public ::testing::WithParamInterface<MissingRow> {};

TEST_P(PlatformReportMissing, NamesTheMissingComponent) {
  MacShape shape = MacShape::laptop();
  GetParam().remove(shape);
  tvx::ErrorRef error;
  auto report = make(shape, &error);
  EXPECT_EQ(report != nullptr, GetParam().reportMade);
  ASSERT_NE(error, nullptr);
  EXPECT_EQ(error->code(), TarvexErrorComponentNotAvailable);
  EXPECT_EQ(componentOf(error), GetParam().component);
}

INSTANTIATE_TEST_SUITE_P(
    Machines, PlatformReportMissing,
    ::testing::Values(MissingRow{"no_platform_expert", [](MacShape& s) { s.platformExpert.reset(); }, false,
                                 "Platform Expert"},
                      MissingRow{"no_smc", [](MacShape& s) { s.smc.reset(); }, true, "SMC"},
                      MissingRow{"no_boot_rom", [](MacShape& s) { s.rom.reset(); }, true, "NVRAM"}),
    tvx::testing::RowName());

TEST_F(PlatformReportTest, WithoutSMCTheSMCValuesAreAbsent) {
  MacShape shape = MacShape::laptop();
  shape.smc.reset();
  auto report = make(shape, nullptr);
  ASSERT_NE(report, nullptr);
  EXPECT_EQ(report->smcVersion(), std::nullopt);
  EXPECT_EQ(report->sleepCause(), std::nullopt);
  EXPECT_EQ(report->model(), std::string("MacBookPro11,1\0", 15));
}

// Each figure of a missing area keeps that area's error, so that a caller need not ask again why;
// the figures of the areas that were read have none.
TEST_F(PlatformReportTest, TheFiguresOfAMissingAreaKeepItsError) {
  MacShape shape = MacShape::laptop();
  shape.smc.reset();
  auto report = make(shape, nullptr);
  ASSERT_NE(report, nullptr);
  for (const char* figure : {"smcVersion", "sleepCause", "shutdownCause"}) {
    ASSERT_TRUE(report->failures().contains(figure)) << figure;
    EXPECT_EQ(componentOf(report->failures().at(figure)), "SMC") << figure;
  }
  EXPECT_FALSE(report->failures().contains("romVersion"));
  EXPECT_FALSE(report->failures().contains("memorySize"));
}

// With a diagnostic hook set, each figure's property or entry that is missing is said, naming the
// entry and the key; the figures that were read say nothing.
struct SaidRow {
  const char* name;
  void (*remove)(MacShape&);
  std::vector<std::string> said;
};

class PlatformReportSays : public PlatformReportTest, public ::testing::WithParamInterface<SaidRow> {};

TEST_P(PlatformReportSays, WhatIsMissing) {
  MacShape shape = MacShape::laptop();
  GetParam().remove(shape);
  std::vector<std::string> said;
  tvx::setDiagnosticHook([&](std::string_view line) { said.emplace_back(line); });
  (void)make(shape, nullptr);
  tvx::setDiagnosticHook(nullptr);
  EXPECT_EQ(said, GetParam().said);
}

INSTANTIATE_TEST_SUITE_P(
    Machines, PlatformReportSays,
    ::testing::Values(
        SaidRow{"every_part", [](MacShape&) {}, {}},
        SaidRow{"no_board_id",
                [](MacShape& s) { s.platformExpert->erase("board-id"); },
                {"registry entry IOPlatformExpertDevice: \"board-id\" missing"}},
        SaidRow{"no_smc", [](MacShape& s) { s.smc.reset(); }, {"registry entry of class AppleSMC: missing"}},
        SaidRow{"no_boot_rom", [](MacShape& s) { s.rom.reset(); }, {"registry entry IODeviceTree:/rom: missing"}}),
    tvx::testing::RowName());

// Properties that cannot be read: code 4 with the registry's status behind it.
TEST_F(PlatformReportTest, PropertyExtractionFailureStopsTheReport) {
  faults::inject(faults::Call::IORegistryEntryCreateCFProperties, tvx::os::kIOReturnNoMemory);
  tvx::ErrorRef error;
  EXPECT_EQ(make(MacShape::laptop(), &error), nullptr);
  ASSERT_NE(error, nullptr);
  EXPECT_EQ(error->code(), TarvexErrorPropertyExtraction);
  ASSERT_NE(error->underlyingError(), nullptr);
  EXPECT_EQ(error->underlyingError()->code(), tvx::os::kIOReturnNoMemory);
}

TEST_F(PlatformReportTest, SMCPropertiesFailingStillGivesAReport) {
  // The platform expert's read succeeds, the SMC's fails, the ROM's succeeds.
  faults::inject(faults::Call::IORegistryEntryCreateCFProperties, tvx::os::kIOReturnNoMemory, 1, 1);
  tvx::ErrorRef error;
  auto report = make(MacShape::laptop(), &error);
  ASSERT_NE(report, nullptr);
  ASSERT_NE(error, nullptr);
  EXPECT_EQ(error->code(), TarvexErrorPropertyExtraction);
  EXPECT_EQ(report->smcVersion(), std::nullopt);
  EXPECT_TRUE(report->romVersion());
}

TEST_F(PlatformReportTest, NoMasterPortMeansNoReport) {
  faults::inject(faults::Call::IOMasterPort, tvx::os::KERN_FAILURE);
  tvx::ErrorRef error;
  EXPECT_EQ(make(MacShape::laptop(), &error), nullptr);
  ASSERT_NE(error, nullptr);
  EXPECT_EQ(error->code(), TarvexErrorNoMasterPort);
  ASSERT_NE(error->underlyingError(), nullptr);
  EXPECT_EQ(error->underlyingError()->code(), tvx::os::KERN_FAILURE);
}

// A given port is used as it is, for every lookup; only 0 asks for one.
TEST_F(PlatformReportTest, AGivenMasterPortIsUsedForTheLookups) {
  tvx::os::mach_port_t port = 0;
  ASSERT_EQ(tvx::os::IOMasterPort(tvx::os::bootstrap_port, &port), tvx::os::KERN_SUCCESS);
  faults::inject(faults::Call::IOMasterPort, tvx::os::KERN_FAILURE);
  EXPECT_NE(make(MacShape::laptop(), nullptr, port), nullptr);
  faults::clearAll();
  tvx::ErrorRef error;
  EXPECT_EQ(make(MacShape::laptop(), &error, 0x4242), nullptr) << "a port that is none finds nothing";
  EXPECT_EQ(componentOf(error), "Platform Expert");
}

// Byte order and memory size that cannot be read leave their fallbacks and an error, not a
// missing report.
TEST_F(PlatformReportTest, UnreadableKernelValuesKeepTheirFallbacks) {
  MacShape shape = MacShape::laptop();
  shape.byteOrderReadable = false;
  shape.memorySizeReadable = false;
  tvx::ErrorRef error;
  auto report = make(shape, &error);
  ASSERT_NE(report, nullptr);
  EXPECT_EQ(report->endianness(), TarvexEndiannessUnknown);
  EXPECT_EQ(report->memorySize(), tvx::Number::sint32(-1));
  ASSERT_NE(error, nullptr);
  EXPECT_NE(error->code(), TarvexErrorSuccess);
}

// Texts stored in unusual shapes: no "," in the model, a "," with no digit before it, a release
// date with too few pieces.
TEST_F(PlatformReportTest, OddTextsGiveZerosAndAbsentDates) {
  MacShape shape = MacShape::laptop();
  shape.platformExpert->insert_or_assign("model", tvx::os::textData("Mac,7"));
  shape.rom->insert_or_assign("release-date", tvx::os::textData("10/31"));
  auto report = make(shape, nullptr);
  ASSERT_NE(report, nullptr);
  EXPECT_EQ(report->version().major, 0u);
  EXPECT_EQ(report->version().minor, 7u);
  EXPECT_EQ(report->romReleaseDate(), std::nullopt);
  EXPECT_TRUE(report->romVersion()) << "the rest of the ROM is still read";

  shape.platformExpert->erase("model");
  report = make(shape, nullptr);
  ASSERT_NE(report, nullptr);
  EXPECT_EQ(report->model(), std::nullopt);
  EXPECT_EQ(report->family(), TarvexDeviceFamilyUnknown);
  EXPECT_EQ(report->version().major, 0u);
}

// SMCs of some versions store their cause codes as texts: a text holding a whole number gives
// that number, any other text none.
TEST_F(PlatformReportTest, CauseCodesStoredAsTextsAreNumbers) {
  MacShape shape = MacShape::laptop();
  shape.smc->insert_or_assign("ShutdownCause", "-128");
  shape.smc->insert_or_assign("SleepCause", "3 (lid)");
  auto report = make(shape, nullptr);
  ASSERT_NE(report, nullptr);
  EXPECT_EQ(report->shutdownCause(), tvx::Number::sint32(-128));
  EXPECT_EQ(report->sleepCause(), std::nullopt);
}

// The platform expert and ROM are read once: later calls do not touch the registry.
TEST_F(PlatformReportTest, ReadOnceAreasAnswerWithoutTheRegistry) {
  auto report = make(MacShape::laptop(), nullptr);
  ASSERT_NE(report, nullptr);
  faults::inject(faults::Call::IOServiceGetMatchingService, tvx::os::kIOReturnNoDevice);
  faults::inject(faults::Call::IORegistryEntryFromPath, tvx::os::kIOReturnNoDevice);
  tvx::ErrorRef error;
  EXPECT_TRUE(report->expertDetailsWithError(&error));
  EXPECT_TRUE(report->romDetailsWithError(&error));
  EXPECT_EQ(error, nullptr);
  EXPECT_FALSE(report->smcDetailsWithError(&error)) << "the SMC is looked up on every call";
  EXPECT_EQ(componentOf(error), "SMC");
}

// An area whose first read failed is read again on its next call.
TEST_F(PlatformReportTest, AFailedAreaIsTriedAgain) {
  MacShape shape = MacShape::laptop();
  shape.rom.reset();
  auto report = make(shape, nullptr);
  ASSERT_NE(report, nullptr);
  EXPECT_EQ(report->romVersion(), std::nullopt);
  replaceMachine(MacShape::laptop());
  EXPECT_TRUE(report->romDetailsWithError(nullptr));
  EXPECT_TRUE(report->romVersion());
}

// A refresh reads the SMC again: the sleep cause follows the machine, the SMC version and the
// shutdown cause stay as first read.
TEST_F(PlatformReportTest, UpdateDataRefreshesOnlyTheSleepCause) {
  auto report = make(MacShape::laptop(), nullptr);
  ASSERT_NE(report, nullptr);
  MacShape later = MacShape::laptop();
  later.smc->insert_or_assign("SleepCause", tvx::Number::sint32(9));
  later.smc->insert_or_assign("ShutdownCause", tvx::Number::sint32(-60));
  later.smc->insert_or_assign("smc-version", "2.99f1");
  later.platformExpert->insert_or_assign("IOPlatformSerialNumber", "OTHER");
  replaceMachine(later);
  report->updateData();
  EXPECT_EQ(report->sleepCause(), tvx::Number::sint32(9));
  EXPECT_EQ(report->shutdownCause(), tvx::Number::sint32(5));
  EXPECT_EQ(report->smcVersion(), "2.16f68");
  EXPECT_EQ(report->serial(), "C02TEST0FAKE");
}

TEST_F(PlatformReportTest, UpdateDataWithoutSMCChangesNothing) {
  auto report = make(MacShape::laptop(), nullptr);
  ASSERT_NE(report, nullptr);
  MacShape later = MacShape::laptop();
  later.smc.reset();
  replaceMachine(later);
  report->updateData();
  EXPECT_EQ(report->sleepCause(), tvx::Number::sint32(3));
  EXPECT_EQ(report->smcVersion(), "2.16f68");
}

// finalize releases the entries; destroying the report afterwards releases nothing twice (the
// fixture's accounts check it).
TEST_F(PlatformReportTest, FinalizeReleasesTheEntriesOnce) {
  const auto start = tvx::os::handleAccounts().outstanding;
  auto report = make(MacShape::laptop(), nullptr);
  ASSERT_NE(report, nullptr);
  EXPECT_EQ(tvx::os::handleAccounts().outstanding, start + 3);
  report->updateData();
  EXPECT_EQ(tvx::os::handleAccounts().outstanding, start + 3) << "the new SMC handle replaced the old one";
  report->finalize();
  EXPECT_EQ(tvx::os::handleAccounts().outstanding, start);
  report->finalize();
  report.reset();
}

}  // namespace
