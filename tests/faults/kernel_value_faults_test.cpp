// SPDX-License-Identifier: MIT
// Every kernel value the library reads, made to fail in each way the sysctl layer tells apart
// (unknown in the size probe, failing in the read after a good probe, any other result), while the
// CPU report, the RAM report and machine identification are built. Exactly the fields that come
// from the failing value change, to their fallbacks; every other field keeps its value; the error
// names the value and carries the raw result. The VM statistics failing is walked the same way.
#include <gtest/gtest.h>
#include <tarvex/common.h>
#include <tarvex/cpu_report.h>
#include <tarvex/errors.h>
#include <tarvex/ram_report.h>

#include <map>
#include <memory>
#include <string>
#include <vector>

#include "os/fault_injection.h"
#include "os/kernel_values.h"
#include "os/registry.h"
#include "os/source.h"
#include "os/vm_statistics.h"
#include "support/mac_machine.h"
#include "support/row_name.h"
#include "support/scoped_source.h"

namespace {

using Fields = std::map<std::string, std::string>;
using tvx::testing::PrintTo;

std::string show(const std::optional<tvx::Number>& n) {
  if (!n) return "absent";
  return n->isFloating() ? "float " + std::to_string(n->doubleValue()) : "integer " + std::to_string(n->int64Value());
}
std::string show(const std::optional<std::string>& s) { return s ? "text " + *s : "absent"; }
std::string show(bool ok) { return ok ? "ok" : "failed"; }

// Everything the three ways in answer, each under its own name.
Fields everything(tvx::ErrorRef* cpuError, tvx::ErrorRef* ramError) {
  Fields f;
  auto cpu = TarvexCPUReport::initWithError(cpuError);
  f["cpu.count"] = show(cpu->count());
  f["cpu.coreCount"] = show(cpu->coreCount());
  f["cpu.threadCount"] = show(cpu->threadCount());
  f["cpu.L2Cache"] = show(cpu->L2Cache());
  f["cpu.L3Cache"] = show(cpu->L3Cache());
  f["cpu.frequency"] = show(cpu->frequency());
  f["cpu.vendor"] = show(cpu->vendor());
  f["cpu.brand"] = show(cpu->brand());
  f["cpu.architecture"] = std::to_string(cpu->architecture());
  auto ram = TarvexRAMReport::initWithError(ramError);
  f["ram.total"] = show(ram->total());
  f["ram.wired"] = show(ram->wired());
  f["ram.free"] = show(ram->free());
  f["ram.stats.active"] = std::to_string(ram->stats().active);

  // Each query runs before its out-parameter is shown.
  std::optional<std::string> model;
  const bool modelRead = TVX_Common::deviceModel(model, nullptr);
  f["machine.model"] = show(modelRead) + " " + show(model);
  TarvexDeviceFamily family = TarvexDeviceFamilyIMac;
  const bool familyRead = TVX_Common::deviceFamily(family, nullptr);
  f["machine.family"] = show(familyRead) + " " + std::to_string(family);
  TarvexDeviceVersion version{99, 99};
  const bool versionRead = TVX_Common::deviceVersion(version, nullptr);
  f["machine.version"] = show(versionRead) + " " + std::to_string(version.major) + "," + std::to_string(version.minor);
  TarvexEndianness order = TarvexEndiannessLittle;
  const bool orderRead = TVX_Common::deviceEndianness(order, nullptr);
  f["machine.endianness"] = show(orderRead) + " " + std::to_string(order);
  return f;
}

enum class Way { UnknownInProbe, FailsInRead, OtherResult };

struct Row {
  const char* name;
  const char* key;
  Way way;
  TarvexError code;
  int32_t raw;     // the result the error's extended part carries
  Fields changed;  // the fields that differ from a machine where nothing fails
};

const Fields kModelUnread = {
    {"machine.model", "failed text -"}, {"machine.family", "failed 12"}, {"machine.version", "failed 99,99"}};
const Fields kStatisticsUnread = {{"ram.wired", "integer 0"}, {"ram.free", "integer 0"}, {"ram.stats.active", "0"}};

// One failing value at a time, in each of the three ways, the fields it feeds going to fallbacks.
std::vector<Row> rows() {
  struct Value {
    const char* key;
    Fields changed;
  };
  const std::vector<Value> values = {
      {"hw.packages", {{"cpu.count", "integer -1"}}},
      {"machdep.cpu.core_count", {{"cpu.coreCount", "integer -1"}}},
      {"machdep.cpu.thread_count", {{"cpu.threadCount", "integer -1"}}},
      {"hw.l2cachesize", {{"cpu.L2Cache", "integer -1"}}},
      {"hw.l3cachesize", {{"cpu.L3Cache", "integer -1"}}},
      {"hw.cpufrequency", {{"cpu.frequency", "integer -1"}}},
      {"machdep.cpu.vendor", {{"cpu.vendor", "text -"}}},
      {"machdep.cpu.brand_string", {{"cpu.brand", "text -"}}},
      {"hw.cputype", {{"cpu.architecture", "7"}}},
      {"hw.memsize", {{"ram.total", "integer -1"}}},
      {"hw.pagesize", kStatisticsUnread},
      {"hw.byteorder", {{"machine.endianness", "failed 2"}}},
      {"hw.model", kModelUnread},
  };
  static std::vector<std::string> names;  // row names must outlive the rows
  names.clear();
  std::vector<Row> out;
  for (const auto& v : values) {
    for (Way way : {Way::UnknownInProbe, Way::FailsInRead, Way::OtherResult}) {
      const char* wayName = way == Way::UnknownInProbe ? "_unknown"
                            : way == Way::FailsInRead  ? "_readFails"
                                                       : "_otherResult";
      std::string n = std::string(v.key) + wayName;
      for (char& c : n)
        if (c == '.') c = '_';
      names.push_back(n);
      const bool other = way == Way::OtherResult;
      out.push_back({nullptr, v.key, way, other ? TarvexErrorSysCtlFailed : TarvexErrorSysCtlUnknownKey, other ? 1 : -1,
                     v.changed});
    }
  }
  for (size_t i = 0; i < out.size(); ++i) out[i].name = names[i].c_str();
  return out;
}

class KernelValueFaults : public ::testing::TestWithParam<Row> {
 protected:
  std::shared_ptr<tvx::os::KernelValueTable> table = tvx::testing::macKernelValues();
  tvx::testing::ScopedSource guard{[&] {
    auto s = std::make_shared<tvx::os::Source>();
    s->kernelValues = table;
    s->vmStatistics = std::make_shared<tvx::os::VMStatisticsTable>(tvx::testing::macVMCounters());
    return s;
  }()};
};

TEST_P(KernelValueFaults, OnlyTheFieldsOfTheFailingValueFallBack) {
  const Row& row = GetParam();
  const Fields healthy = everything(nullptr, nullptr);
  switch (row.way) {
    case Way::UnknownInProbe:
      table->failProbe(row.key);
      break;
    case Way::FailsInRead:
      table->failRead(row.key);
      break;
    case Way::OtherResult:
      table->failProbe(row.key, 1, EIO);
      break;
  }
  tvx::ErrorRef cpuError, ramError;
  const Fields failing = everything(&cpuError, &ramError);

  Fields expected = healthy;
  for (const auto& [field, value] : row.changed) expected[field] = value;
  EXPECT_EQ(failing, expected);

  // The report that reads the value hands back the sysctl layer's error for it.
  const bool cpuValue = row.changed.begin()->first.starts_with("cpu.");
  const bool ramValue = row.changed.begin()->first.starts_with("ram.");
  if (cpuValue || ramValue) {
    const tvx::ErrorRef& error = cpuValue ? cpuError : ramError;
    ASSERT_NE(error, nullptr);
    EXPECT_EQ(error->code(), row.code);
    const tvx::Value* key = tvx::lookup(&error->userInfo(), "Key");
    ASSERT_NE(key, nullptr);
    EXPECT_EQ(*key, tvx::Value(row.key));
    ASSERT_NE(error->underlyingError(), nullptr);
    EXPECT_EQ(error->underlyingError()->code(), row.raw);
  }
  EXPECT_EQ(cpuValue ? nullptr : cpuError, nullptr) << "a CPU error without a failing CPU value";
  EXPECT_EQ(ramValue ? nullptr : ramError, nullptr) << "a RAM error without a failing RAM value";
}

INSTANTIATE_TEST_SUITE_P(EachValueEachWay, KernelValueFaults, ::testing::ValuesIn(rows()), tvx::testing::RowName{});

// The host statistics failing with each status: the RAM report keeps its size, its usage stays
// zero, and the error is the IOKit-error code carrying that status.
TEST(VMStatisticsFaults, FailingStatisticsLeaveOnlyTheUsageEmpty) {
  auto s = std::make_shared<tvx::os::Source>();
  s->kernelValues = tvx::testing::macKernelValues();
  s->vmStatistics = std::make_shared<tvx::os::VMStatisticsTable>(tvx::testing::macVMCounters());
  tvx::testing::ScopedSource guard(s);
  const Fields healthy = everything(nullptr, nullptr);
  for (int32_t status : {tvx::os::KERN_FAILURE, tvx::os::KERN_INVALID_ARGUMENT, tvx::os::kIOReturnError}) {
    tvx::os::faults::ScopedFaults faults;
    tvx::os::faults::inject(tvx::os::faults::Call::HostStatistics, status);
    tvx::ErrorRef ramError;
    const Fields failing = everything(nullptr, &ramError);
    Fields expected = healthy;
    for (const auto& [field, value] : kStatisticsUnread) expected[field] = value;
    EXPECT_EQ(failing, expected) << "status " << status;
    ASSERT_NE(ramError, nullptr);
    EXPECT_EQ(ramError->code(), TarvexErrorIOKit);
    ASSERT_NE(ramError->underlyingError(), nullptr);
    EXPECT_EQ(ramError->underlyingError()->code(), status);
  }
}

}  // namespace
