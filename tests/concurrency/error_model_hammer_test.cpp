// SPDX-License-Identifier: MIT
// The error model from many threads at once: the text tables are only read after loading, so every
// thread gets the same texts as a single thread does, and the synthesizers share nothing.
#include <gtest/gtest.h>
#include <tarvex/common.h>
#include <tarvex/errors.h>

#include <atomic>
#include <optional>
#include <string>
#include <vector>

#include "concurrency/hammer.h"

namespace {

// Every code the tables know, and values on both sides of the lookup's bounds.
const std::vector<int32_t> kCodes = {0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, -1, 65533, 65534, 65535};

struct Texts {
  std::optional<std::string> name, explanation, recovery;
  friend bool operator==(const Texts&, const Texts&) = default;
};

Texts textsOf(int32_t code) {
  return {TVX_Common::errorToString(code), TVX_Common::errorToExplanation(code), TVX_Common::errorToRecovery(code)};
}

TEST(ErrorModelHammer, TextLookupsAnswerAsOnOneThread) {
  std::vector<Texts> expected;
  for (int32_t code : kCodes) expected.push_back(textsOf(code));
  std::atomic<int> mismatches{0};
  tvx::testing::hammer([&](int t, int r) {
    const size_t i = static_cast<size_t>(t + r) % kCodes.size();
    if (!(textsOf(kCodes[i]) == expected[i])) ++mismatches;
  });
  EXPECT_EQ(mismatches.load(), 0);
  EXPECT_EQ(TarvexErrorStrings.size(), 12u);
}

TEST(ErrorModelHammer, SynthesizedErrorsCarryTheirOwnCodesAndStatuses) {
  std::atomic<int> mismatches{0};
  tvx::testing::hammer([&](int t, int r) {
    const auto status = static_cast<int32_t>(0xE00002BC) + t;
    auto error = synthesizeErrorExtIOWithObjectAndKey(TarvexErrorIOKit, status, tvx::Value("thread"), "Key");
    auto underlying = error->underlyingError();
    if (error->code() != TarvexErrorIOKit || !underlying || underlying->code() != status ||
        error->localizedDescription() != TVX_Common::errorToExplanation(TarvexErrorIOKit))
      ++mismatches;
    auto sc = synthesizeErrorExtSCWithObjectAndKey(TarvexErrorSysCtlFailed, r, tvx::Value("hw.model"), "Key");
    if (!sc->underlyingError() || sc->underlyingError()->code() != r) ++mismatches;
  });
  EXPECT_EQ(mismatches.load(), 0);
}

}  // namespace
