// SPDX-License-Identifier: MIT
// The parsers of sysfs and procfs file contents that fill the Linux registry, on hostile text: the
// first byte picks the parser, the rest is the file. Each answers a value that the text really
// holds, or nothing.
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "foundation/text_scan.h"
#include "fuzz_check.h"
#include "os/linux/linux_registry.h"
#include "os/linux/sysfs_tree.h"

namespace {

using namespace tvx::os::linux_source;
using tvx::fuzzing::require;

// A one-value file's value, as the attribute readers take it.
std::string_view valueOf(std::string_view contents) { return tvx::trimEnd(contents, tvx::kBlanksAndLineEnds); }

void checkHexID(std::string_view contents) {
  std::string_view value = valueOf(contents);
  if (!tvx::wholeHexNumber<uint32_t>(value)) return;
  if (value.starts_with("0x") || value.starts_with("0X")) value.remove_prefix(2);
  for (char c : value) require(tvx::isHexDigit(c), "an identifier is hexadecimal digits only");
}

void checkStringList(std::string_view property) {
  for (std::string_view s : tvx::tokens(property, std::string_view("\0", 1)))
    require(!s.empty() && s.find('\0') == std::string_view::npos, "a list's strings are non-empty, without zero bytes");
}

void checkMAC(std::string_view text) {
  if (parseMACAddress(text)) require(valueOf(text).size() == 17, "an address is six octets with colons");
}

void checkROMDate(std::string_view text) {
  auto date = romDateFromDMI(text);
  if (!date) return;
  require(date->size() == 8, "a ROM date is MM/DD/YY");
  require(*date == std::string(text.substr(0, 6)) + std::string(text.substr(8, 2)), "only the century is dropped");
}

void checkRoute(std::string_view text, bool ipv6) {
  auto interface = ipv6 ? defaultRouteInterfaceIPv6(text) : defaultRouteInterfaceIPv4(text);
  if (interface)
    require(!interface->empty() && text.find(*interface) != std::string_view::npos, "the interface is in the table");
}

void checkFunctionName(std::string_view text) {
  if (auto address = parseFunctionName(text)) require(address->device < 32 && address->function < 8, "a PCI position");
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size == 0) return 0;
  const std::string_view text(reinterpret_cast<const char*>(data) + 1, size - 1);
  switch (data[0] % 8) {
    case 0:
      checkHexID(text);
      break;
    case 1:
      (void)tvx::wholeNumber<int64_t>(valueOf(text));
      break;
    case 2:
      checkMAC(text);
      break;
    case 3:
      checkStringList(text);
      break;
    case 4:
      checkROMDate(text);
      break;
    case 5:
      checkRoute(text, false);
      break;
    case 6:
      checkRoute(text, true);
      break;
    default:
      checkFunctionName(text);
      (void)parseHostBridgeName(text);
      break;
  }
  return 0;
}
