// SPDX-License-Identifier: MIT
// Reading and checking the device list of `tarvex efi build`.
#include "efi_request.h"

#include <tarvex/pci.h>

#include <charconv>
#include <cstdint>
#include <nlohmann/json.hpp>
#include <optional>

namespace tarvex_cli {

namespace {

using nlohmann::json;

// Thrown inside the parser only, with the place already named; parseEfiRequests turns it into
// its result.
struct Refusal {
  std::string message;
};

[[noreturn]] void refuse(const std::string& where, const std::string& why) { throw Refusal{where + ": " + why}; }

// An integer as given: its sign and its magnitude, so that both the signed and the unsigned
// 64-bit ranges can be asked for.
struct Integer {
  bool negative = false;
  uint64_t magnitude = 0;
};

// A JSON integer, or a text of decimal digits or "0x" and hexadecimal digits, with an optional
// leading "-"; negative values down to -2^63.
std::optional<Integer> integerOf(const json& value) {
  if (value.is_number_unsigned()) return Integer{false, value.get<uint64_t>()};
  if (value.is_number_integer()) {
    const auto v = value.get<int64_t>();
    return Integer{v < 0, v < 0 ? 0 - static_cast<uint64_t>(v) : static_cast<uint64_t>(v)};
  }
  if (!value.is_string()) return std::nullopt;
  std::string_view text = value.get_ref<const std::string&>();
  Integer result;
  result.negative = text.starts_with('-');
  if (result.negative) text.remove_prefix(1);
  int base = 10;
  if (text.starts_with("0x") || text.starts_with("0X")) {
    base = 16;
    text.remove_prefix(2);
  }
  const auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), result.magnitude, base);
  if (text.empty() || ec != std::errc() || end != text.data() + text.size()) return std::nullopt;
  if (result.negative && result.magnitude > (uint64_t{1} << 63)) return std::nullopt;
  return result;
}

uint16_t pciID(const json& entry, const char* key, const std::string& where) {
  const auto v = integerOf(entry.at(key));
  if (!v || v->negative || v->magnitude > 0xFFFF) refuse(where, std::string("\"") + key + "\" is no 16-bit identifier");
  return static_cast<uint16_t>(v->magnitude);
}

// "bb:dd.f" or "0000:bb:dd.f", hexadecimal as lspci prints them and -s reads them, every part
// given. The registry's bus numbers carry no PCI domain, so only domain 0 can be named.
PciAddress pciAddress(const json& value, const std::string& where) {
  if (!value.is_string()) refuse(where, "\"address\" is no text");
  const std::string& text = value.get_ref<const std::string&>();
  pciFilter place;
  if (!place.addSlot(text, nullptr) || !place.bus || !place.slot || !place.function || place.domain.value_or(0) != 0)
    refuse(where, "\"address\" " + text + " is no PCI address like 00:1f.3 in domain 0000");
  return PciAddress{static_cast<uint8_t>(*place.bus), static_cast<uint8_t>(*place.slot),
                    static_cast<uint8_t>(*place.function)};
}

// The value as a number of the kind whose width was asked for: unsigned unless it is negative.
tvx::Number sizedNumber(const Integer& value, const Integer& width, const std::string& where) {
  const uint64_t w = width.negative ? 0 : width.magnitude;
  if (w != 1 && w != 2 && w != 4 && w != 8) refuse(where, "\"width\" is not 1, 2, 4 or 8");
  const uint64_t bits = 8 * w;
  const uint64_t limit =
      value.negative ? uint64_t{1} << (bits - 1) : (bits == 64 ? UINT64_MAX : (uint64_t{1} << bits) - 1);
  if (value.magnitude > limit)
    refuse(where, "the value does not fit in " + std::to_string(w) + (w == 1 ? " byte" : " bytes"));
  // Two's complement of the magnitude for negative values; the cuts below keep the low bytes.
  const uint64_t bitsOfValue = value.negative ? 0 - value.magnitude : value.magnitude;
  using tvx::Number;
  switch (w) {
    case 1:
      return value.negative ? Number::sint8(static_cast<int8_t>(bitsOfValue))
                            : Number::uint8(static_cast<uint8_t>(bitsOfValue));
    case 2:
      return value.negative ? Number::sint16(static_cast<int16_t>(bitsOfValue))
                            : Number::uint16(static_cast<uint16_t>(bitsOfValue));
    case 4:
      return value.negative ? Number::sint32(static_cast<int32_t>(bitsOfValue))
                            : Number::uint32(static_cast<uint32_t>(bitsOfValue));
    default:
      return value.negative ? Number::sint64(static_cast<int64_t>(bitsOfValue)) : Number::uint64(bitsOfValue);
  }
}

tvx::Dictionary properties(const json& list, const std::string& where) {
  if (!list.is_array()) refuse(where, "\"properties\" is no list");
  tvx::Dictionary result;
  for (size_t i = 0; i < list.size(); ++i) {
    const json& p = list[i];
    std::string at = where + ", property " + std::to_string(i + 1);
    if (!p.is_object() || !p.contains("name") || !p.contains("value") || !p.contains("width"))
      refuse(at, "needs \"name\", \"value\" and \"width\"");
    if (!p["name"].is_string()) refuse(at, "\"name\" is no text");
    const std::string name = p["name"].get<std::string>();
    at += " (" + name + ")";
    const auto value = integerOf(p["value"]);
    if (!value) refuse(at, "\"value\" is no integer");
    const auto width = integerOf(p["width"]);
    if (!width) refuse(at, "\"width\" is no integer");
    if (!result.emplace(name, sizedNumber(*value, *width, at)).second) refuse(at, "the name is given twice");
  }
  return result;
}

EfiRequest request(const json& entry, const std::string& where) {
  if (!entry.is_object()) refuse(where, "is no object");
  EfiRequest r;
  const bool byIDs = entry.contains("vendor") || entry.contains("device");
  if (byIDs == entry.contains("address")) refuse(where, "needs either \"vendor\" and \"device\", or \"address\"");
  if (byIDs) {
    if (!entry.contains("vendor") || !entry.contains("device")) refuse(where, "needs both \"vendor\" and \"device\"");
    r.device = PciIDs{pciID(entry, "vendor", where), pciID(entry, "device", where)};
  } else {
    r.device = pciAddress(entry["address"], where);
  }
  r.properties = entry.contains("properties") ? properties(entry["properties"], where) : tvx::Dictionary{};
  return r;
}

}  // namespace

std::variant<std::vector<EfiRequest>, std::string> parseEfiRequests(std::string_view text) {
  json doc;
  try {
    doc = json::parse(text);
  } catch (const json::parse_error& e) {
    return std::string("the device list is no valid JSON: ") + e.what();
  }
  if (!doc.is_array()) return std::string("the device list must be a JSON list of devices");
  try {
    std::vector<EfiRequest> requests;
    for (size_t i = 0; i < doc.size(); ++i) requests.push_back(request(doc[i], "device " + std::to_string(i + 1)));
    return requests;
  } catch (const Refusal& r) {
    return r.message;
  }
}

}  // namespace tarvex_cli
