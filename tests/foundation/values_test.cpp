// SPDX-License-Identifier: MIT
// The public value types: how numbers read and compare across the kinds they were made with.
#include <gtest/gtest.h>
#include <tarvex/values.h>

#include <cstdint>

using tvx::Number;

// Numbers keep their kind but compare by value, so table keys read from a file find the same
// identifiers read from the registry whatever width either side used.
TEST(Number, ComparesByValueAcrossKinds) {
  struct Row {
    const char* name;
    Number a;
    Number b;
    bool equal;
  };
  const Row rows[] = {
      {"same value, 4 and 8 bytes", Number::uint32(0x8086), Number::sint64(0x8086), true},
      {"float equals integer", Number::float64(16.0), Number::sint32(16), true},
      {"fraction differs", Number::float64(16.5), Number::sint32(16), false},
      {"large unsigned is not negative", Number::uint64(UINT64_MAX), Number::sint64(-1), false},
      {"large unsigned equal", Number::uint64(UINT64_MAX), Number::uint64(UINT64_MAX), true},
  };
  for (const auto& r : rows) EXPECT_EQ(r.a == r.b, r.equal) << r.name;
  EXPECT_LT(Number::sint64(-1), Number::uint64(UINT64_MAX));
}

TEST(Number, ReadsAsInt64AndDouble) {
  EXPECT_EQ(Number::float64(-2.9).int64Value(), -2);
  EXPECT_EQ(Number::float64(1e300).int64Value(), INT64_MAX);
  EXPECT_EQ(Number::uint64(UINT64_MAX).int64Value(), -1);
  EXPECT_DOUBLE_EQ(Number::uint64(UINT64_MAX).doubleValue(), 18446744073709551615.0);
  EXPECT_EQ(Number::sint8(-5).kind(), Number::Kind::SInt8);
  EXPECT_EQ(tvx::int64Of(std::nullopt), 0);
  EXPECT_DOUBLE_EQ(tvx::doubleOf(std::nullopt), 0.0);
}
