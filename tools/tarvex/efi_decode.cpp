// SPDX-License-Identifier: MIT
// `tarvex efi decode HEX|FILE|-`: each device's path and properties of a device-properties string,
// as text, JSON or (--plist) the boot loader's DeviceProperties plist. `tarvex efi path TEXT|HEX`:
// a device path in the UEFI text form and as the bytes firmware stores. Exit 1 when the string or
// path cannot be read, 2 when the input cannot.
#include <tarvex/efi.h>
#include <tarvex/efi_layout.h>
#include <tarvex/efi_plist.h>

#include <cstdio>
#include <optional>
#include <string>
#include <vector>

#include "efi_commands.h"
#include "value_format.h"

namespace tarvex_cli {

namespace {

bool isIntegerWidth(size_t width) { return width == 1 || width == 2 || width == 4 || width == 8; }

// The little-endian integer of a 1-, 2-, 4- or 8-byte value.
std::optional<uint64_t> integerValue(const std::vector<uint8_t>& bytes) {
  if (!isIntegerWidth(bytes.size())) return std::nullopt;
  uint64_t v = 0;
  for (size_t i = 0; i < bytes.size(); ++i) v |= static_cast<uint64_t>(bytes[i]) << (8 * i);
  return v;
}

// The text of a value that is printable text closed by a zero byte, as boot loaders and many
// drivers store names and models; absent for any other value.
std::optional<std::string> textValue(const std::vector<uint8_t>& bytes) {
  if (bytes.size() < 2 || bytes.back() != 0) return std::nullopt;
  for (size_t i = 0; i + 1 < bytes.size(); ++i)
    if (bytes[i] < 0x20 || bytes[i] > 0x7E) return std::nullopt;
  return std::string(bytes.begin(), bytes.end() - 1);
}

// "display" (text), 0x0001 (16-bit) for integers, with as many digits as the width has;
// <6d6f64656c> (5 bytes) for anything else.
std::string valueText(const std::vector<uint8_t>& bytes) {
  if (auto text = textValue(bytes)) return "\"" + *text + "\" (text)";
  if (auto v = integerValue(bytes)) {
    char text[48];
    std::snprintf(text, sizeof text, "0x%0*llx (%zu-bit)", static_cast<int>(bytes.size() * 2),
                  static_cast<unsigned long long>(*v), bytes.size() * 8);
    return text;
  }
  return "<" + tvx::efi::hexFromBytes(bytes) + "> (" + std::to_string(bytes.size()) +
         (bytes.size() == 1 ? " byte)" : " bytes)");
}

}  // namespace

// {"devices": [{"path": "PciRoot(0x0)/Pci(0x2,0x0)", "properties": [{"name", "width", "value",
// "text", "bytes"}]}]} where "value" is the integer of an integer-wide value and "text" the text of
// a NUL-terminated printable one, each null otherwise. The text is one block per device: its path,
// then its properties with their values; with --plist, the boot loader's plist.
ReportOutput decodeOutput(const std::string& argument, bool plist) {
  auto hex = argumentText(argument);
  if (auto* refused = std::get_if<ReportOutput>(&hex)) return std::move(*refused);
  const tvx::efi::DecodeResult result = efiObject::decodeString(std::get<std::string>(hex));
  if (!result.ok()) return refusedReport("not a device-properties string: " + result.error->message(), 1);
  nlohmann::json list = nlohmann::json::array();
  std::string text = result.devices.empty() ? "no devices\n" : "";
  for (const auto& device : result.devices) {
    const std::string path = tvx::efi::pathText(device.path);
    nlohmann::json properties = nlohmann::json::array();
    TextBlock block(path.empty() ? "(empty path)" : path);
    for (const auto& p : device.properties) {
      const auto v = integerValue(p.value);
      properties.push_back({{"name", p.name},
                            {"width", p.value.size()},
                            {"value", v ? nlohmann::json(*v) : nlohmann::json(nullptr)},
                            {"text", textJson(textValue(p.value))},
                            {"bytes", tvx::efi::hexFromBytes(p.value)}});
      block.add(p.name, valueText(p.value));
    }
    list.push_back({{"path", path}, {"properties", properties}});
    text += block.text();
  }
  return madeReport({{"devices", list}}, plist ? tvx::efi::devicePropertiesPlist(result.devices) : std::move(text));
}

// {"path": "PciRoot(0x0)/Pci(0x2,0x0)", "bytes": "02010c00...7fff0400"}; the text is the other
// form than the one given.
ReportOutput pathOutput(const std::string& argument) {
  std::string textProblem, bytesProblem;
  std::optional<std::vector<tvx::efi::PathNode>> path = tvx::efi::pathFromText(argument, &textProblem);
  const bool givenAsText = path.has_value();
  // A node's parentheses are never in bytes, however written: such input was meant as text.
  const bool plainlyText = argument.find('(') != std::string::npos;
  if (!path && plainlyText) return refusedReport("not a device path: " + textProblem, 1);
  if (!path)
    if (const auto bytes = tvx::efi::bytesOfHexText(argument, &bytesProblem))
      path = tvx::efi::pathFromBytes(*bytes, &bytesProblem);
  if (!path)
    return refusedReport("not a device path: as text, " + textProblem + "; as hexadecimal bytes, " + bytesProblem, 1);
  const std::string text = tvx::efi::pathText(*path);
  const auto bytes = tvx::efi::pathBytes(*path);
  if (!bytes) return refusedReport("not a device path: a node holds more than its 16-bit length counts", 1);
  const std::string hex = tvx::efi::hexFromBytes(*bytes);
  return madeReport({{"path", text}, {"bytes", hex}}, (givenAsText ? hex : text) + '\n');
}

}  // namespace tarvex_cli
