// SPDX-License-Identifier: MIT
// The platform and battery reports, and a facade's report accessors, with each registry call
// failing at each of its uses in turn on the invented Mac. A report is made or not, and its error
// holds the code, the missing component or the status, exactly as the reports' rules say for that
// failure; refreshing a made report through a failure changes nothing; and every path out leaves
// the registry's handle table as it was (the reports release what they hold when they end).
#include <gtest/gtest.h>
#include <tarvex/facade.h>

#include <map>
#include <optional>
#include <string>
#include <utility>

#include "faults/fault_sweep.h"
#include "os/registry.h"
#include "support/mac_machine.h"
#include "support/scoped_source.h"

namespace {

using tvx::os::faults::Call;

// What one failing use leads to. Unlisted uses leave the report as if nothing failed.
struct Outcome {
  bool made;
  TarvexError code;
  std::optional<std::string> component;  // the "Component" entry, for code 2
  bool carriesStatus;                    // the failing status is the extended error's code
};

using Outcomes = std::map<std::pair<Call, int>, Outcome>;

// Port 0 makes the report obtain its own master port first. Then the platform expert, the SMC
// and the boot ROM are looked up and read in this order.
const Outcomes kPlatform = {
    {{Call::IOMasterPort, 0}, {false, TarvexErrorNoMasterPort, std::nullopt, true}},
    {{Call::IOServiceMatching, 0}, {false, TarvexErrorComponentNotAvailable, "Platform Expert", false}},
    {{Call::IOServiceMatching, 1}, {true, TarvexErrorComponentNotAvailable, "SMC", false}},
    {{Call::IOServiceGetMatchingService, 0}, {false, TarvexErrorComponentNotAvailable, "Platform Expert", false}},
    {{Call::IOServiceGetMatchingService, 1}, {true, TarvexErrorComponentNotAvailable, "SMC", false}},
    {{Call::IORegistryEntryFromPath, 0}, {true, TarvexErrorComponentNotAvailable, "NVRAM", false}},
    {{Call::IORegistryEntryCreateCFProperties, 0}, {false, TarvexErrorPropertyExtraction, std::nullopt, true}},
    {{Call::IORegistryEntryCreateCFProperties, 1}, {true, TarvexErrorPropertyExtraction, std::nullopt, true}},
    {{Call::IORegistryEntryCreateCFProperties, 2}, {true, TarvexErrorPropertyExtraction, std::nullopt, true}},
};

const Outcomes kBattery = {
    {{Call::IOMasterPort, 0}, {false, TarvexErrorNoMasterPort, std::nullopt, true}},
    {{Call::IOServiceMatching, 0}, {false, TarvexErrorComponentNotAvailable, "Battery", false}},
    {{Call::IOServiceGetMatchingService, 0}, {false, TarvexErrorComponentNotAvailable, "Battery", false}},
    {{Call::IORegistryEntryCreateCFProperties, 0}, {false, TarvexErrorPropertyExtraction, std::nullopt, true}},
};

void expectOutcome(const Outcomes& outcomes, const tvx::testing::FaultStep& step, bool made,
                   const tvx::ErrorRef& error) {
  const auto it = outcomes.find({step.call, step.use});
  const std::string where = tvx::testing::describe(step);
  if (it == outcomes.end()) {
    EXPECT_TRUE(made) << where;
    EXPECT_EQ(error, nullptr) << where;
    return;
  }
  const Outcome& o = it->second;
  EXPECT_EQ(made, o.made) << where;
  ASSERT_NE(error, nullptr) << where;
  EXPECT_EQ(error->code(), o.code) << where;
  const tvx::Value* component = tvx::lookup(&error->userInfo(), "Component");
  if (o.component) {
    ASSERT_NE(component, nullptr) << where;
    EXPECT_EQ(*component, tvx::Value(*o.component)) << where;
  } else {
    EXPECT_EQ(component, nullptr) << where;
  }
  if (o.carriesStatus) {
    ASSERT_NE(error->underlyingError(), nullptr) << where;
    EXPECT_EQ(error->underlyingError()->code(), step.status) << where;
  }
}

// Serial, SMC version, sleep cause, ROM version: what a refresh could disturb.
std::string platformValues(const TarvexPlatformReport& r) {
  return r.serial().value_or("-") + "|" + r.smcVersion().value_or("-") + "|" +
         std::to_string(tvx::int64Of(r.sleepCause())) + "|" + r.romVersion().value_or("-");
}
std::string batteryValues(const TarvexBatteryReport& r) {
  return r.serial().value_or("-") + "|" + std::to_string(tvx::int64Of(r.health())) + "|" +
         std::to_string(tvx::doubleOf(r.power())) + "|" + std::to_string(r.isPresent());
}

class ReportFaults : public ::testing::Test {
 protected:
  tvx::testing::ScopedSource guard{tvx::testing::macMachine()};

  template <class Operation>
  void sweepEveryCall(int expectedReachedCalls, Operation operation) {
    int reached = 0;
    for (Call call : tvx::testing::registryCalls())
      for (int32_t status : tvx::testing::failureStatuses())
        if (tvx::testing::sweepFaults(call, status, operation) > 0) ++reached;
    EXPECT_EQ(reached, expectedReachedCalls * static_cast<int>(tvx::testing::failureStatuses().size()));
  }
};

TEST_F(ReportFaults, PlatformReportIsMadeOrRefusedAsItsRulesSay) {
  sweepEveryCall(5, [](const tvx::testing::FaultStep& step) {
    tvx::ErrorRef error;
    auto report = TarvexPlatformReport::initWithMasterPort(0, &error);
    expectOutcome(kPlatform, step, report != nullptr, error);
  });
}

TEST_F(ReportFaults, BatteryReportIsMadeOrRefusedAsItsRulesSay) {
  sweepEveryCall(4, [](const tvx::testing::FaultStep& step) {
    tvx::ErrorRef error;
    auto report = TarvexBatteryReport::initWithMasterPort(0, &error);
    expectOutcome(kBattery, step, report != nullptr, error);
  });
}

// Fresh reports each time, refreshed while the fault waits, then let go of.
TEST_F(ReportFaults, RefreshingThroughAFailureChangesNothing) {
  std::shared_ptr<TarvexPlatformReport> platform;
  std::shared_ptr<TarvexBatteryReport> battery;
  std::string platformBefore, batteryBefore;
  const auto makeReports = [&] {
    platform = TarvexPlatformReport::initWithMasterPort(0, nullptr);
    battery = TarvexBatteryReport::initWithMasterPort(0, nullptr);
    ASSERT_TRUE(platform && battery);
    platformBefore = platformValues(*platform);
    batteryBefore = batteryValues(*battery);
  };
  int reached = 0;
  for (Call call : tvx::testing::registryCalls()) {
    const int uses = tvx::testing::sweepFaults(
        call, tvx::os::kIOReturnNotFound,
        [&](const tvx::testing::FaultStep& step) {
          platform->updateData();
          battery->update();
          EXPECT_EQ(platformValues(*platform), platformBefore) << tvx::testing::describe(step);
          EXPECT_EQ(batteryValues(*battery), batteryBefore) << tvx::testing::describe(step);
          platform.reset();
          battery.reset();
        },
        makeReports);
    if (uses > 0) ++reached;
  }
  // The SMC's matching, lookup and properties; the battery's properties.
  EXPECT_EQ(reached, 3);
}

// A facade of its own each time: its master port, then the two registry-backed reports through
// the accessors with an error out-parameter, each answering whether a report is now held, and a
// failed creation tried again on the next request.
TEST_F(ReportFaults, FacadeAccessorsHandOnTheReportsErrors) {
  sweepEveryCall(5, [](const tvx::testing::FaultStep& step) {
    auto facade = Tarvex::init();
    if (step.call == Call::IOMasterPort && step.use == 0) {
      EXPECT_EQ(facade, nullptr) << tvx::testing::describe(step);
      return;
    }
    ASSERT_NE(facade, nullptr) << tvx::testing::describe(step);
    // A report not held says why; the fault being spent, the next request makes it.
    tvx::ErrorRef platformError, batteryError;
    const bool platform = facade->platformReport(&platformError);
    const bool battery = facade->batteryReport(&batteryError);
    EXPECT_TRUE(platform || platformError) << tvx::testing::describe(step);
    EXPECT_TRUE(battery || batteryError) << tvx::testing::describe(step);
    EXPECT_NE(facade->platformReport(), nullptr) << tvx::testing::describe(step);
    EXPECT_NE(facade->batteryReport(), nullptr) << tvx::testing::describe(step);
  });
}

}  // namespace

// The two kernel values the platform report reads failing in each way the sysctl layer tells
// apart: the report is still made, with the Unknown byte order or the integer -1 as its memory
// size, and the error names the value.
TEST(PlatformKernelValueFaults, AFailingValueFallsBackAndTheReportIsStillMade) {
  struct Way {
    const char* key;
    int result;
  };
  for (const Way way : {Way{"hw.byteorder", -1}, Way{"hw.byteorder", 1}, Way{"hw.memsize", -1}, Way{"hw.memsize", 1}}) {
    for (const bool inProbe : {true, false}) {
      auto source = tvx::testing::macMachine();
      auto table = tvx::testing::macKernelValues();
      if (inProbe) {
        table->failProbe(way.key, way.result);
      } else {
        table->failRead(way.key, way.result);
      }
      source->kernelValues = table;
      tvx::testing::ScopedSource guard(source);
      const std::string where = std::string(way.key) + (inProbe ? " failing in the probe" : " failing in the read") +
                                " with " + std::to_string(way.result);
      tvx::ErrorRef error;
      auto report = TarvexPlatformReport::initWithMasterPort(0, &error);
      ASSERT_NE(report, nullptr) << where;
      const bool order = std::string(way.key) == "hw.byteorder";
      EXPECT_EQ(report->endianness(), order ? TarvexEndiannessUnknown : TarvexEndiannessBig) << where;
      EXPECT_EQ(tvx::int64Of(report->memorySize()), order ? 16 : -1) << where;
      EXPECT_EQ(report->memorySize()->isFloating(), order) << where;
      ASSERT_NE(error, nullptr) << where;
      EXPECT_EQ(error->code(), way.result == -1 ? TarvexErrorSysCtlUnknownKey : TarvexErrorSysCtlFailed) << where;
      EXPECT_EQ(*tvx::lookup(&error->userInfo(), "Key"), tvx::Value(way.key)) << where;
    }
  }
}
