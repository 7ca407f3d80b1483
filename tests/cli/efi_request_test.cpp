// SPDX-License-Identifier: MIT
// The device list of `tarvex efi build`: what it accepts, and how it names what it refuses.
#include "efi_request.h"

#include <gtest/gtest.h>

#include <string>
#include <variant>
#include <vector>

namespace tarvex_cli {
namespace {

using tvx::Number;

std::vector<EfiRequest> accepted(const char* json) {
  auto parsed = parseEfiRequests(json);
  if (auto* message = std::get_if<std::string>(&parsed)) ADD_FAILURE() << *message;
  return std::holds_alternative<std::vector<EfiRequest>>(parsed) ? std::get<std::vector<EfiRequest>>(parsed)
                                                                 : std::vector<EfiRequest>{};
}

TEST(EfiRequest, ReadsDevicesByIDsAndByAddress) {
  const auto requests = accepted(R"([
    {"vendor": "0x8086", "device": 358},
    {"address": "0000:00:1f.3"},
    {"address": "3b:00.1", "properties": []}])");
  ASSERT_EQ(requests.size(), 3u);
  const auto& ids = std::get<PciIDs>(requests[0].device);
  EXPECT_EQ(ids.vendor, 0x8086);
  EXPECT_EQ(ids.device, 0x0166);
  const auto& a = std::get<PciAddress>(requests[1].device);
  EXPECT_EQ(a.bus, 0x00);
  EXPECT_EQ(a.device, 0x1f);
  EXPECT_EQ(a.function, 3);
  EXPECT_EQ(std::get<PciAddress>(requests[2].device).bus, 0x3b);
}

// A value becomes a number of the kind its width names: unsigned, or signed when negative.
TEST(EfiRequest, ValuesTakeTheKindOfTheirWidth) {
  struct Row {
    const char* name;
    const char* property;
    Number number;
  };
  const Row rows[] = {
      {"hexadecimal text, 4 bytes", R"({"name": "p", "value": "0x0166000a", "width": 4})", Number::uint32(0x0166000a)},
      {"negative, 1 byte", R"({"name": "p", "value": -1, "width": 1})", Number::sint8(-1)},
      {"negative text, 2 bytes", R"({"name": "p", "value": "-0x8000", "width": 2})", Number::sint16(-0x8000)},
      {"largest unsigned, 8 bytes", R"({"name": "p", "value": 18446744073709551615, "width": 8})",
       Number::uint64(UINT64_MAX)},
      {"smallest signed, 8 bytes", R"({"name": "p", "value": "-9223372036854775808", "width": 8})",
       Number::sint64(INT64_MIN)},
  };
  for (const auto& r : rows) {
    const auto requests =
        accepted((std::string(R"([{"vendor": 1, "device": 2, "properties": [)") + r.property + "]}]").c_str());
    ASSERT_EQ(requests.size(), 1u) << r.name;
    const Number* n = requests[0].properties.at("p").asNumber();
    ASSERT_NE(n, nullptr) << r.name;
    EXPECT_EQ(n->kind(), r.number.kind()) << r.name;
    EXPECT_EQ(*n, r.number) << r.name;
  }
}

TEST(EfiRequest, NamesWhatItRefuses) {
  struct Row {
    const char* json;
    const char* message;
  };
  const Row rows[] = {
      {R"({"vendor": 1})", "the device list must be a JSON list of devices"},
      {R"([{"vendor": 1}])", "device 1: needs both \"vendor\" and \"device\""},
      {R"([{"vendor": 1, "device": 2, "address": "00:02.0"}])",
       "device 1: needs either \"vendor\" and \"device\", or \"address\""},
      {R"([{"vendor": 1, "device": 2}, {"vendor": "0x10000", "device": 2}])",
       "device 2: \"vendor\" is no 16-bit identifier"},
      {R"([{"address": "0001:00:02.0"}])",
       "device 1: \"address\" 0001:00:02.0 is no PCI address like 00:1f.3 in domain 0000"},
      {R"([{"address": "00:20.0"}])", "device 1: \"address\" 00:20.0 is no PCI address like 00:1f.3 in domain 0000"},
      {R"([{"vendor": 1, "device": 2, "properties": [{"name": "a", "value": 300, "width": 1}]}])",
       "device 1, property 1 (a): the value does not fit in 1 byte"},
      {R"([{"vendor": 1, "device": 2, "properties": [{"name": "a", "value": -129, "width": 1}]}])",
       "device 1, property 1 (a): the value does not fit in 1 byte"},
      {R"([{"vendor": 1, "device": 2, "properties": [{"name": "a", "value": 1, "width": 3}]}])",
       "device 1, property 1 (a): \"width\" is not 1, 2, 4 or 8"},
      {R"([{"vendor": 1, "device": 2, "properties": [{"name": "a", "value": 1.5, "width": 4}]}])",
       "device 1, property 1 (a): \"value\" is no integer"},
      {R"([{"vendor": 1, "device": 2, "properties": [{"name": "a", "value": 1}]}])",
       "device 1, property 1: needs \"name\", \"value\" and \"width\""},
      {R"([{"vendor": 1, "device": 2, "properties": [{"name": "a", "value": 1, "width": 1},
                                                     {"name": "a", "value": 2, "width": 1}]}])",
       "device 1, property 2 (a): the name is given twice"},
  };
  for (const auto& r : rows) {
    const auto parsed = parseEfiRequests(r.json);
    ASSERT_TRUE(std::holds_alternative<std::string>(parsed)) << r.json;
    EXPECT_EQ(std::get<std::string>(parsed), r.message) << r.json;
  }
  const auto broken = parseEfiRequests("[{");
  ASSERT_TRUE(std::holds_alternative<std::string>(broken));
  EXPECT_EQ(std::get<std::string>(broken).rfind("the device list is no valid JSON: ", 0), 0u);
}

}  // namespace
}  // namespace tarvex_cli
