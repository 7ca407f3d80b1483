// SPDX-License-Identifier: MIT
// TVXHelper::rawValue on hostile raw texts, for each of the four kinds it reads and one it does
// not. The number kind must agree with strtoll at base 0 (low 32 bits); the data kind never
// grows the text; the boolean kind knows only "true" and "false"; any other kind answers nothing.
#include <fuzzer/FuzzedDataProvider.h>
#include <tarvex/helper.h>

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <vector>

#include "foundation/text_scan.h"
#include "fuzz_check.h"

namespace {

using tvx::fuzzing::require;

constexpr tvx::TypeID kKinds[] = {tvx::kBooleanTypeID, tvx::kNumberTypeID, tvx::kStringTypeID, tvx::kDataTypeID,
                                  tvx::kArrayTypeID};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  FuzzedDataProvider input(data, size);
  const tvx::TypeID kind = input.PickValueInArray(kKinds);
  std::vector<uint8_t> raw = input.ConsumeRemainingBytes<uint8_t>();
  const size_t length = raw.size();
  // The text the helper reads: the bytes up to the first NUL.
  const std::string text(raw.begin(), raw.end());
  const std::string cText(tvx::beforeFirstNul(text));

  const auto value = TVXHelper::rawValue(std::move(raw), kind);
  if (kind == tvx::kBooleanTypeID) {
    require(value.has_value() == (cText == "true" || cText == "false"), "only true and false are booleans");
    if (value) require(value->asBool() && *value->asBool() == (cText == "true"), "true reads as true");
  } else if (kind == tvx::kNumberTypeID) {
    require(value && value->asNumber(), "every text reads as a number");
    const auto expected = static_cast<int32_t>(static_cast<uint32_t>(std::strtoll(cText.c_str(), nullptr, 0)));
    require(value->asNumber()->int64Value() == expected, "the number is strtoll's, cut to 32 bits");
  } else if (kind == tvx::kDataTypeID) {
    if (value) require(value->asData() && value->asData()->size() <= length, "decoding never grows the text");
  } else if (kind != tvx::kStringTypeID) {
    require(!value.has_value(), "an unknown kind answers nothing");
  }
  return 0;
}
