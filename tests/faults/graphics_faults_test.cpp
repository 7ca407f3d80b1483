// SPDX-License-Identifier: MIT
// The graphics report with each registry call failing at each of its uses in turn, on the invented
// Mac (one Intel adapter with two framebuffers). Whatever fails, the answer is true exactly when a
// record was made, every record is whole, a given error out-parameter always gets code 0 or 3 (3
// when a framebuffer was skipped), and no handle leaks. The failures whose effect the report's
// rules spell out are checked exactly.
#include <gtest/gtest.h>
#include <tarvex/errors.h>

#include <map>
#include <utility>

#include "faults/fault_sweep.h"
#include "os/registry.h"
#include "pci/graphics_report.h"
#include "support/mac_machine.h"
#include "support/scoped_source.h"

namespace {

using tvx::os::faults::Call;

struct Answer {
  size_t records;
  int64_t ports;  // of the first record
  TarvexError code;
  friend bool operator==(const Answer&, const Answer&) = default;
};

// The three classes are passed over in order: AtiFbStub, IONDRVDevice, AppleIntelFramebuffer.
const std::map<std::pair<Call, int>, Answer> kExact = {
    {{Call::IOServiceMatching, 2}, {0, 0, TarvexErrorSuccess}},             // the Intel class left out
    {{Call::IOServiceGetMatchingServices, 2}, {0, 0, TarvexErrorSuccess}},  // likewise
    {{Call::IOIteratorNext, 2}, {0, 0, TarvexErrorSuccess}},                // the Intel pass ends at once
    // Use 3 is the first framebuffer's GPU numbering its PCI domain, whose failure leaves it 0.
    {{Call::IOIteratorNext, 3}, {1, 2, TarvexErrorSuccess}},
    {{Call::IOIteratorNext, 4}, {1, 1, TarvexErrorSuccess}},               // only the first framebuffer
    {{Call::IORegistryEntryGetParentEntry, 0}, {1, 1, TarvexErrorIOKit}},  // the first one skipped
};

Answer answerOf(const tvx::Array& report, const tvx::ErrorRef& error, bool made, const std::string& where) {
  EXPECT_EQ(made, !report.empty()) << where;
  for (const auto& value : report) {
    const tvx::Dictionary* record = value.asDictionary();
    EXPECT_TRUE(record && record->size() == 4 && tvx::lookup(record, "device") && tvx::lookup(record, "model") &&
                tvx::lookup(record, "framebuffer"))
        << where;
    const tvx::Value* ports = record ? tvx::lookup(record, "ports") : nullptr;
    EXPECT_TRUE(ports && ports->asNumber() && ports->asNumber()->int64Value() >= 1) << where;
  }
  EXPECT_NE(error, nullptr) << where;
  const auto code = error ? static_cast<TarvexError>(error->code()) : TarvexErrorUnknownState;
  EXPECT_TRUE(code == TarvexErrorSuccess || code == TarvexErrorIOKit) << where;
  int64_t ports = 0;
  if (!report.empty())
    if (const tvx::Value* p = tvx::lookup(report.front().asDictionary(), "ports"); p && p->asNumber())
      ports = p->asNumber()->int64Value();
  return {report.size(), ports, code};
}

TEST(GraphicsFaults, EveryFailureGivesWholeRecordsAndTheRightCode) {
  tvx::testing::ScopedSource guard(tvx::testing::macMachine());
  tvx::Array healthyReport;
  tvx::ErrorRef healthyError;
  const bool healthyMade = tvx::pci::createGraphicsReport(tvx::os::kIOMasterPortDefault, healthyReport, &healthyError);
  const Answer healthy = answerOf(healthyReport, healthyError, healthyMade, "no fault");
  ASSERT_EQ(healthy, (Answer{1, 2, TarvexErrorSuccess}));

  int reached = 0;
  for (Call call : tvx::testing::registryCalls()) {
    reached += tvx::testing::sweepFaults(call, tvx::os::kIOReturnNotFound, [&](const tvx::testing::FaultStep& step) {
                 tvx::Array report;
                 tvx::ErrorRef error;
                 const bool made = tvx::pci::createGraphicsReport(tvx::os::kIOMasterPortDefault, report, &error);
                 const Answer answer = answerOf(report, error, made, tvx::testing::describe(step));
                 const auto exact = kExact.find({step.call, step.use});
                 if (exact != kExact.end()) {
                   EXPECT_EQ(answer, exact->second) << tvx::testing::describe(step);
                 }
                 EXPECT_LE(answer.records, 2u) << tvx::testing::describe(step);
               }) > 0;
  }
  // Matching, lookup, iterator, parent, child, name, entry ID, property, class name.
  EXPECT_GE(reached, 8);
}

}  // namespace
