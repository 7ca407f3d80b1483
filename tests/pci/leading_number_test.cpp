#include "pci/leading_number.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <limits>

namespace {

using tvx::pci::leadingHexNumber;

// A leading hexadecimal number may follow white space, a sign and "0x"; it ends at the first
// character that is no hexadecimal digit; none gives 0; beyond 64 bits it saturates.
TEST(LeadingNumber, ReadsLikeStrtoll) {
  constexpr int64_t kMax = std::numeric_limits<int64_t>::max();
  constexpr int64_t kMin = std::numeric_limits<int64_t>::min();
  struct Row { const char* name; const char* text; int64_t hex; };
  const Row rows[] = {
      {"plain", "8086", 0x8086},
      {"digits end at a non-digit", "12ab  name", 0x12AB},
      {"white space and sign", " \t-10", -0x10},
      {"0x prefix", "0x1f", 0x1F},
      {"0x without digit is 0", "0xg", 0},
      {"no digits", "xyz", 0},
      {"empty", "", 0},
      {"saturates upwards", "99999999999999999999", kMax},
      {"saturates downwards", "-99999999999999999999", kMin},
      {"smallest value", "-8000000000000000", kMin},
  };
  for (const auto& r : rows) EXPECT_EQ(leadingHexNumber(r.text), r.hex) << r.name;
}

}  // namespace
