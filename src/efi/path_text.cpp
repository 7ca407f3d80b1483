// SPDX-License-Identifier: MIT
// The text form of device paths, both ways: the display format of the UEFI specification (UEFI
// 2.10, 10.6 EFI Device Path Display Format) for the nodes a device-properties string holds, so
// that a path printed by the decoder, by `tarvex pci -v` or by a boot loader's configuration reads
// back to the same bytes.
#include <tarvex/efi_layout.h>

#include <charconv>
#include <optional>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "efi/properties_layout.h"
#include "foundation/text_scan.h"

namespace tvx::efi {

namespace {

// The PNP numbers of the PCI and PCI Express root bridges, which the display format names
// PciRoot and PcieRoot.
constexpr uint32_t kPciRootPnp = 0x0A03, kPcieRootPnp = 0x0A08;
constexpr uint8_t kMaxPciDevice = 0x1F, kMaxPciFunction = 7;

uint32_t le32(const std::vector<uint8_t>& data, size_t at) {
  return static_cast<uint32_t>(data[at]) | static_cast<uint32_t>(data[at + 1]) << 8 |
         static_cast<uint32_t>(data[at + 2]) << 16 | static_cast<uint32_t>(data[at + 3]) << 24;
}

std::string hex(uint32_t v) { return "0x" + tvx::hexFromNumber(v); }

std::string acpiText(const PathNode& node) {
  const uint32_t hid = le32(node.data, 0), uid = le32(node.data, 4);
  if (hid == eisaPnpId(kPciRootPnp)) return "PciRoot(" + hex(uid) + ")";
  if (hid == eisaPnpId(kPcieRootPnp)) return "PcieRoot(" + hex(uid) + ")";
  if ((hid & 0xFFFF) == 0x41D0)
    return "Acpi(PNP" + tvx::hexFromNumber(hid >> 16, 4, tvx::LetterCase::kUpper) + "," + hex(uid) + ")";
  return "Acpi(0x" + tvx::hexFromNumber(hid, 8) + "," + hex(uid) + ")";
}

// The node forms of the display format: Acpi(HID,UID), Pci(Device,Function), and the generic
// Path(Type,SubType,Data) for any other node.
std::string nodeText(const PathNode& node) {
  if (node.type == kAcpiNodeType && node.subtype == kAcpiNodeSubtype && node.data.size() == 8) return acpiText(node);
  // A device or function beyond what PCI numbers is no Pci() node, so that the text reads back.
  if (node.type == kPciNodeType && node.subtype == kPciNodeSubtype && node.data.size() == 2 &&
      node.data[1] <= kMaxPciDevice && node.data[0] <= kMaxPciFunction)
    return "Pci(" + hex(node.data[1]) + "," + hex(node.data[0]) + ")";
  return "Path(" + std::to_string(node.type) + "," + std::to_string(node.subtype) + "," + tvx::hexFromBytes(node.data) +
         ")";
}

// A number of the display format: hexadecimal after "0x", else decimal; absent beyond `max`.
std::optional<uint64_t> numberOf(std::string_view text, uint64_t max) {
  int base = 10;
  if (text.starts_with("0x") || text.starts_with("0X")) {
    base = 16;
    text.remove_prefix(2);
  }
  uint64_t value = 0;
  const auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), value, base);
  if (text.empty() || ec != std::errc() || end != text.data() + text.size() || value > max) return std::nullopt;
  return value;
}

std::vector<std::string_view> arguments(std::string_view text) {
  std::vector<std::string_view> out;
  for (size_t comma; (comma = text.find(',')) != std::string_view::npos; text.remove_prefix(comma + 1))
    out.push_back(tvx::trim(text.substr(0, comma), tvx::kBlanks));
  out.push_back(tvx::trim(text, tvx::kBlanks));
  return out;
}

// A HID as Acpi() takes it: PNPxxxx, or its compressed 32-bit number.
std::optional<uint32_t> hidOf(std::string_view text) {
  if (text.size() == 7 && (text.starts_with("PNP") || text.starts_with("pnp"))) {
    const auto number = numberOf("0x" + std::string(text.substr(3)), 0xFFFF);
    return number ? std::optional(eisaPnpId(static_cast<uint32_t>(*number))) : std::nullopt;
  }
  const auto number = numberOf(text, 0xFFFFFFFF);
  return number ? std::optional(static_cast<uint32_t>(*number)) : std::nullopt;
}

PathNode acpiNodeWithHid(uint32_t hid, uint32_t uid) {
  PathNode node = acpiNode(0, uid);
  for (size_t i = 0; i < 4; ++i) node.data[i] = static_cast<uint8_t>((hid >> (8 * i)) & 0xFF);
  return node;
}

// One node, or the reason it is none.
std::variant<PathNode, std::string> nodeOf(std::string_view text) {
  text = tvx::trim(text, tvx::kBlanks);
  const size_t open = text.find('(');
  if (open == std::string_view::npos || !text.ends_with(')'))
    return "\"" + std::string(text) + "\" is no Name(...) node";
  const std::string_view name = text.substr(0, open);
  const auto args = arguments(text.substr(open + 1, text.size() - open - 2));
  auto bad = [&](const char* form) { return "\"" + std::string(text) + "\": " + form; };
  if (name == "PciRoot" || name == "PcieRoot") {
    const auto uid = args.size() == 1 ? numberOf(args[0], 0xFFFFFFFF) : std::nullopt;
    if (!uid) return bad("takes one 32-bit UID");
    return acpiNode(name == "PciRoot" ? kPciRootPnp : kPcieRootPnp, static_cast<uint32_t>(*uid));
  }
  if (name == "Acpi") {
    const auto hid = args.size() == 2 ? hidOf(args[0]) : std::nullopt;
    const auto uid = args.size() == 2 ? numberOf(args[1], 0xFFFFFFFF) : std::nullopt;
    if (!hid || !uid) return bad("takes a HID (PNPxxxx or a 32-bit number) and a 32-bit UID");
    return acpiNodeWithHid(*hid, static_cast<uint32_t>(*uid));
  }
  if (name == "Pci") {
    const auto device = args.size() == 2 ? numberOf(args[0], kMaxPciDevice) : std::nullopt;
    const auto function = args.size() == 2 ? numberOf(args[1], kMaxPciFunction) : std::nullopt;
    if (!device || !function) return bad("takes a device (0 to 0x1f) and a function (0 to 7)");
    return pciNode(static_cast<uint8_t>(*function), static_cast<uint8_t>(*device));
  }
  if (name == "Path") {
    const auto type = args.size() == 3 ? numberOf(args[0], 0xFF) : std::nullopt;
    const auto subtype = args.size() == 3 ? numberOf(args[1], 0xFF) : std::nullopt;
    std::vector<uint8_t> data;
    const bool hexData = args.size() == 3 && args[2].size() % 2 == 0 &&
                         tvx::appendHexBytes(args[2], data) == args[2].size() && data.size() <= 0xFFFF - 4;
    if (!type || !subtype || !hexData) return bad("takes a type, a subtype and the node's data in hexadecimal");
    // The end node closes the bytes of every path, so it cannot stand inside one.
    if (*type == kEndNodeType) return bad("is an end node, which closes a path rather than standing in it");
    return PathNode{static_cast<uint8_t>(*type), static_cast<uint8_t>(*subtype), std::move(data)};
  }
  return "\"" + std::string(name) + "\" is no node this tool knows: PciRoot, PcieRoot, Acpi, Pci, Path";
}

}  // namespace

std::string pathText(const std::vector<PathNode>& path) {
  std::string text;
  for (const PathNode& node : path) {
    if (!text.empty()) text += '/';
    text += nodeText(node);
  }
  return text;
}

std::optional<std::vector<PathNode>> pathFromText(std::string_view text, std::string* error) {
  std::vector<PathNode> path;
  text = tvx::trim(text, tvx::kWhiteSpace);
  if (text.empty()) {
    if (error) *error = "an empty path";
    return std::nullopt;
  }
  for (;;) {
    const size_t slash = text.find('/');
    auto node = nodeOf(text.substr(0, slash));
    if (auto* why = std::get_if<std::string>(&node)) {
      if (error) *error = *why;
      return std::nullopt;
    }
    path.push_back(std::get<PathNode>(std::move(node)));
    if (slash == std::string_view::npos) return path;
    text.remove_prefix(slash + 1);
  }
}

}  // namespace tvx::efi
