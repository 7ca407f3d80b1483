// SPDX-License-Identifier: MIT
// TVX_Common's machine identification: the model identifier ("hw.model"), the family and the two
// version numbers derived from it, and the byte order ("hw.byteorder"). Every error comes from the
// kernel-value readers and is passed on unchanged.
#include "reports/machine_identification.h"

#include <tarvex/common.h>
#include <tarvex/errors.h>
#include <tarvex/process_info.h>
#include <tarvex/sysctl.h>

#include "core/names.h"
#include "foundation/text_scan.h"
#include "foundation/unicode_case.h"

namespace tvx::reports {

TarvexDeviceVersion modelVersion(std::string_view model) {
  const size_t comma = model.find(',');
  if (comma == std::string_view::npos) return {0, 0};
  const size_t digit = model.find_first_of("0123456789");
  const uint64_t major =
      digit < comma ? static_cast<uint64_t>(tvx::leadingNumber(model.substr(digit, comma - digit), 10)) : 0;
  const uint64_t minor = static_cast<uint64_t>(tvx::leadingNumber(model.substr(comma + 1), 10));
  return {major, minor};
}

}  // namespace tvx::reports

namespace {

// The byte orders as the kernel writes them: the digits name the bytes' positions.
constexpr double kLittleEndianOrder = 1234;
constexpr double kBigEndianOrder = 4321;

// A model identifier's family: the Mac rules, then exactly "xserve". Unlike the family-name
// conversion, no iPhone, iPad, iPod or Simulator rule: hw.model of a Mac never names those.
TarvexDeviceFamily familyOfModel(const std::optional<std::string>& model) {
  auto lowered = model ? tvx::lowercased(*model) : std::nullopt;
  if (!lowered) return TarvexDeviceFamilyUnknown;
  if (auto mac = tvx::core::macFamilyOf(*lowered)) return *mac;
  return *lowered == "xserve" ? TarvexDeviceFamilyXServe : TarvexDeviceFamilyUnknown;
}

}  // namespace

bool TVX_Common::deviceModel(std::optional<std::string>& model, tvx::ErrorRef* error) {
  if (sysctlNSStringForKey("hw.model", model, error)) return true;
  model.emplace("-");
  return false;
}

bool TVX_Common::deviceFamily(TarvexDeviceFamily& family, tvx::ErrorRef* error) {
  std::optional<std::string> model;
  if (!deviceModel(model, error)) {
    family = TarvexDeviceFamilyUnknown;
    return false;
  }
  family = familyOfModel(model);
  return true;
}

bool TVX_Common::deviceEndianness(TarvexEndianness& endianness, tvx::ErrorRef* error) {
  double order = 0;
  if (!sysctlDoubleForKey("hw.byteorder", order, error)) {
    endianness = TarvexEndiannessUnknown;
    return false;
  }
  endianness = order == kLittleEndianOrder ? TarvexEndiannessLittle
               : order == kBigEndianOrder  ? TarvexEndiannessBig
                                           : TarvexEndiannessUnknown;
  return true;
}

bool TVX_Common::deviceVersion(TarvexDeviceVersion& version, tvx::ErrorRef* error) {
  std::optional<std::string> model;
  if (!deviceModel(model, error)) return false;
  if (error) *error = synthesizeError(TarvexErrorSuccess);
  version = tvx::reports::modelVersion(model.value_or(""));
  return true;
}

void tvx::systemVersionPrivateLoad() {}
