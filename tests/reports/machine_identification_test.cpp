// SPDX-License-Identifier: MIT
// Machine identification over in-memory kernel values: model, family, version numbers, byte order.
#include "reports/machine_identification.h"

#include <gtest/gtest.h>
#include <tarvex/common.h>
#include <tarvex/errors.h>

#include <memory>
#include <string>

#include "os/kernel_values.h"
#include "support/row_name.h"
#include "support/scoped_source.h"

namespace {

using tvx::testing::PrintTo;

std::shared_ptr<tvx::os::Source> machine(const std::string& model, int32_t byteOrder = 1234) {
  auto table = std::make_shared<tvx::os::KernelValueTable>();
  table->setText("hw.model", model);
  table->setInt32("hw.byteorder", byteOrder);
  auto source = std::make_shared<tvx::os::Source>();
  source->kernelValues = table;
  return source;
}

// Family and version of a model identifier: the first family rule that holds decides; major runs
// from the first digit to the first comma, minor follows the comma.
struct ModelRow {
  const char* name;
  std::string model;
  TarvexDeviceFamily family;
  uint64_t major, minor;
};

class ModelIdentifier : public ::testing::TestWithParam<ModelRow> {};

TEST_P(ModelIdentifier, GivesFamilyAndVersion) {
  const auto& row = GetParam();
  tvx::testing::ScopedSource guard(machine(row.model));
  std::optional<std::string> model;
  EXPECT_TRUE(TVX_Common::deviceModel(model, nullptr));
  EXPECT_EQ(model, row.model);
  TarvexDeviceFamily family = TarvexDeviceFamilyIPod;
  EXPECT_TRUE(TVX_Common::deviceFamily(family, nullptr));
  EXPECT_EQ(family, row.family);
  TarvexDeviceVersion version{99, 99};
  EXPECT_TRUE(TVX_Common::deviceVersion(version, nullptr));
  EXPECT_EQ(version.major, row.major);
  EXPECT_EQ(version.minor, row.minor);
}

INSTANTIATE_TEST_SUITE_P(Rows, ModelIdentifier,
                         ::testing::Values(ModelRow{"macBookPro", "MacBookPro11,1", TarvexDeviceFamilyMacBookPro, 11,
                                                    1},
                                           ModelRow{"macmini", "Macmini6,2", TarvexDeviceFamilyMacMini, 6, 2},
                                           ModelRow{"macPro", "MacPro6,1", TarvexDeviceFamilyMacPro, 6, 1},
                                           ModelRow{"macBook", "MacBook8,1", TarvexDeviceFamilyMacBook, 8, 1},
                                           ModelRow{"macBookAir", "MacBookAir7,2", TarvexDeviceFamilyMacBookAir, 7, 2},
                                           ModelRow{"iMacProIsAMacPro", "iMacPro1,1", TarvexDeviceFamilyMacPro, 1, 1},
                                           ModelRow{"iMacWithDigits", "iMac14,2", TarvexDeviceFamilyUnknown, 14, 2},
                                           ModelRow{"iMacExactly", "iMac", TarvexDeviceFamilyIMac, 0, 0},
                                           ModelRow{"xserveWithDigits", "Xserve3,1", TarvexDeviceFamilyUnknown, 3, 1},
                                           ModelRow{"xserveExactly", "Xserve", TarvexDeviceFamilyXServe, 0, 0},
                                           ModelRow{"iPhoneIsNoMac", "iPhone", TarvexDeviceFamilyUnknown, 0, 0},
                                           ModelRow{"noComma", "VMware7", TarvexDeviceFamilyUnknown, 0, 0},
                                           // A comma with no digit before it: major 0, the minor still read, nothing
                                           // read outside the text.
                                           ModelRow{"commaWithoutDigits", "Mac,1", TarvexDeviceFamilyUnknown, 0, 1},
                                           ModelRow{"commaFirst", ",5", TarvexDeviceFamilyUnknown, 0, 5}),
                         tvx::testing::RowName{});

// The byte order is compared exactly; an unexpected one is still a successful read.
struct ByteOrderRow {
  const char* name;
  int32_t order;
  TarvexEndianness expected;
};

class ByteOrder : public ::testing::TestWithParam<ByteOrderRow> {};

TEST_P(ByteOrder, NamesTheOrder) {
  tvx::testing::ScopedSource guard(machine("MacBookPro11,1", GetParam().order));
  TarvexEndianness endianness = TarvexEndiannessUnknown;
  EXPECT_TRUE(TVX_Common::deviceEndianness(endianness, nullptr));
  EXPECT_EQ(endianness, GetParam().expected);
}

INSTANTIATE_TEST_SUITE_P(Rows, ByteOrder,
                         ::testing::Values(ByteOrderRow{"little", 1234, TarvexEndiannessLittle},
                                           ByteOrderRow{"big", 4321, TarvexEndiannessBig},
                                           ByteOrderRow{"pdp", 3412, TarvexEndiannessUnknown}),
                         tvx::testing::RowName{});

// When the kernel values cannot be read, every query fails with the fallback value and the
// reader's error; the version record is left alone.
TEST(MachineIdentification, UnreadableModelFailsWithFallbacks) {
  auto table = std::make_shared<tvx::os::KernelValueTable>();
  table->failProbe("hw.model");
  table->failProbe("hw.byteorder");
  auto source = std::make_shared<tvx::os::Source>();
  source->kernelValues = table;
  tvx::testing::ScopedSource guard(source);

  std::optional<std::string> model;
  tvx::ErrorRef error;
  EXPECT_FALSE(TVX_Common::deviceModel(model, &error));
  EXPECT_EQ(model, "-");
  ASSERT_TRUE(error);
  EXPECT_EQ(error->code(), TarvexErrorSysCtlUnknownKey);

  TarvexDeviceFamily family = TarvexDeviceFamilyMacPro;
  tvx::ErrorRef familyError;
  EXPECT_FALSE(TVX_Common::deviceFamily(family, &familyError));
  EXPECT_EQ(family, TarvexDeviceFamilyUnknown);
  ASSERT_TRUE(familyError);
  EXPECT_EQ(familyError->code(), TarvexErrorSysCtlUnknownKey);

  TarvexDeviceVersion version{7, 3};
  tvx::ErrorRef versionError;
  EXPECT_FALSE(TVX_Common::deviceVersion(version, &versionError));
  EXPECT_EQ(version.major, 7u);
  EXPECT_EQ(version.minor, 3u);
  ASSERT_TRUE(versionError);
  EXPECT_EQ(versionError->code(), TarvexErrorSysCtlUnknownKey);

  TarvexEndianness endianness = TarvexEndiannessBig;
  tvx::ErrorRef orderError;
  EXPECT_FALSE(TVX_Common::deviceEndianness(endianness, &orderError));
  EXPECT_EQ(endianness, TarvexEndiannessUnknown);
  ASSERT_TRUE(orderError);
  EXPECT_EQ(orderError->code(), TarvexErrorSysCtlUnknownKey);
}

// A successful version query stores a success error object; the others leave the error alone.
TEST(MachineIdentification, VersionStoresASuccessErrorObject) {
  tvx::testing::ScopedSource guard(machine("MacBookPro11,1"));
  TarvexDeviceVersion version{0, 0};
  tvx::ErrorRef error;
  EXPECT_TRUE(TVX_Common::deviceVersion(version, &error));
  ASSERT_TRUE(error);
  EXPECT_EQ(error->code(), TarvexErrorSuccess);
  EXPECT_EQ(error->domain(), TVXErrorDomain);

  tvx::ErrorRef untouched;
  TarvexDeviceFamily family{};
  EXPECT_TRUE(TVX_Common::deviceFamily(family, &untouched));
  EXPECT_FALSE(untouched);
}

// ---- The version numbers of a model identifier on their own ---------------------------------

// major runs from the first digit to the first ",", minor follows the ","; no "," means 0, 0, and
// a "," without a digit before it leaves major 0 instead of reading a range that runs backwards.
struct VersionRow {
  const char* name;
  std::string model;
  uint64_t major, minor;
};

class ModelVersion : public ::testing::TestWithParam<VersionRow> {};

TEST_P(ModelVersion, ReadsBothNumbers) {
  const TarvexDeviceVersion v = tvx::reports::modelVersion(GetParam().model);
  EXPECT_EQ(v.major, GetParam().major);
  EXPECT_EQ(v.minor, GetParam().minor);
}

INSTANTIATE_TEST_SUITE_P(Models, ModelVersion,
                         ::testing::Values(VersionRow{"macbook_pro", "MacBookPro11,1", 11, 1},
                                           VersionRow{"stored_with_nul", std::string("MacBookPro16,1\0", 15), 16, 1},
                                           VersionRow{"mac_mini", "Macmini6,2", 6, 2},
                                           VersionRow{"no_comma", "iMac", 0, 0},
                                           VersionRow{"digits_without_comma", "Mac14", 0, 0},
                                           VersionRow{"empty", "", 0, 0},
                                           VersionRow{"comma_without_digits", "Mac,", 0, 0},
                                           VersionRow{"digit_only_after_comma", "Mac,1", 0, 1},
                                           VersionRow{"first_digit_after_comma", "Mac,1a2", 0, 1},
                                           VersionRow{"nothing_after_comma", "Model12,", 12, 0}),
                         tvx::testing::RowName());

}  // namespace
