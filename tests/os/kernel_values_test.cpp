// SPDX-License-Identifier: MIT
// sysctlbyname over the in-memory kernel values: the size probe, the copy, and injected failures.
#include "os/kernel_values.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <cstdint>
#include <cstring>
#include <memory>

#include "os/source.h"
#include "support/row_name.h"
#include "support/scoped_kernel_values.h"
#include "support/scoped_source.h"

namespace {

using tvx::os::sysctlbyname;
using tvx::testing::PrintTo;

class KernelValuesTest : public ::testing::Test {
 protected:
  tvx::testing::ScopedKernelValues values_;
  tvx::os::KernelValueTable* table_ = &values_.table();
};

// The probe answers the size, texts counted with their NUL; the read copies the bytes.
TEST_F(KernelValuesTest, ProbeThenReadText) {
  table_->setText("hw.model", "MacBookPro11,1");
  size_t size = 0;
  ASSERT_EQ(sysctlbyname("hw.model", nullptr, &size, nullptr, 0), 0);
  EXPECT_EQ(size, 15u);
  char buffer[15];
  ASSERT_EQ(sysctlbyname("hw.model", buffer, &size, nullptr, 0), 0);
  EXPECT_EQ(size, 15u);
  EXPECT_STREQ(buffer, "MacBookPro11,1");
}

TEST_F(KernelValuesTest, NumbersKeepTheirWidth) {
  table_->setInt32("hw.packages", -2);
  table_->setInt64("hw.memsize", int64_t{17179869184});
  int32_t packages = 0;
  int64_t memsize = 0;
  size_t size = sizeof packages;
  ASSERT_EQ(sysctlbyname("hw.packages", &packages, &size, nullptr, 0), 0);
  EXPECT_EQ(size, 4u);
  EXPECT_EQ(packages, -2);
  size = sizeof memsize;
  ASSERT_EQ(sysctlbyname("hw.memsize", &memsize, &size, nullptr, 0), 0);
  EXPECT_EQ(size, 8u);
  EXPECT_EQ(memsize, 17179869184);
}

// A buffer smaller than the value gets what fits and the call fails with ENOMEM.
TEST_F(KernelValuesTest, ShortBufferIsPartlyFilledAndFails) {
  table_->setText("machdep.cpu.vendor", "GenuineIntel");
  char buffer[4] = {};
  size_t size = sizeof buffer;
  errno = 0;
  EXPECT_EQ(sysctlbyname("machdep.cpu.vendor", buffer, &size, nullptr, 0), -1);
  EXPECT_EQ(errno, ENOMEM);
  EXPECT_EQ(size, 4u);
  EXPECT_EQ(std::memcmp(buffer, "Genu", 4), 0);
}

// Unknown names, writes and injected failures, each with its result, errno and size.
struct FailureRow {
  const char* name;
  void (*arrange)(tvx::os::KernelValueTable&);
  bool withBuffer;
  bool writeNewValue;
  int result;
  int err;
  size_t sizeAfter;
};

const FailureRow kFailureRows[] = {
    {"UnknownNameInProbe", [](tvx::os::KernelValueTable&) {}, false, false, -1, ENOENT, 0},
    {"UnknownNameInRead", [](tvx::os::KernelValueTable&) {}, true, false, -1, ENOENT, 8},
    {"WritingIsRefused", [](tvx::os::KernelValueTable& t) { t.setInt32("hw.packages", 1); }, false, true, -1, EPERM, 0},
    {"ProbeFailsWithDefaults", [](tvx::os::KernelValueTable& t) { t.failProbe("hw.packages"); }, false, false, -1,
     ENOENT, 0},
    {"ProbeFailsWithAnotherResult", [](tvx::os::KernelValueTable& t) { t.failProbe("hw.packages", 3, EINVAL); }, false,
     false, 3, EINVAL, 0},
    {"ReadFailsAfterProbe",
     [](tvx::os::KernelValueTable& t) {
       t.setInt32("hw.packages", 1);
       t.failRead("hw.packages");
     },
     true, false, -1, EIO, 8},
};

class KernelValueFailures : public KernelValuesTest, public ::testing::WithParamInterface<FailureRow> {};

TEST_P(KernelValueFailures, AnswerResultErrnoAndSize) {
  const FailureRow& row = GetParam();
  row.arrange(*table_);
  uint64_t buffer = 0;
  size_t size = row.withBuffer ? sizeof buffer : 0;
  const int32_t newValue = 2;
  errno = 0;
  EXPECT_EQ(sysctlbyname("hw.packages", row.withBuffer ? &buffer : nullptr, &size,
                         row.writeNewValue ? &newValue : nullptr, row.writeNewValue ? sizeof newValue : 0),
            row.result);
  EXPECT_EQ(errno, row.err);
  EXPECT_EQ(size, row.sizeAfter);
  EXPECT_EQ(buffer, 0u);
}

INSTANTIATE_TEST_SUITE_P(Failures, KernelValueFailures, ::testing::ValuesIn(kFailureRows), tvx::testing::RowName());

// The probe of a name set to fail in the read reports the size of its value.
TEST_F(KernelValuesTest, FailingReadProbesTheValuesSize) {
  table_->setInt32("hw.cputype", 7);
  table_->failRead("hw.cputype");
  size_t size = 0;
  ASSERT_EQ(sysctlbyname("hw.cputype", nullptr, &size, nullptr, 0), 0);
  EXPECT_EQ(size, 4u);
}

// A source without a kernel-value provider publishes no names.
TEST(KernelValuesWithoutProvider, EveryNameIsUnknown) {
  tvx::testing::ScopedSource guard(std::make_shared<tvx::os::Source>());
  size_t size = 0;
  errno = 0;
  EXPECT_EQ(sysctlbyname("hw.memsize", nullptr, &size, nullptr, 0), -1);
  EXPECT_EQ(errno, ENOENT);
}

}  // namespace
