// Parsers for the one-value text files of sysfs and procfs. They take the file's contents and
// answer absent for anything malformed, so that a garbled file leaves its registry key out
// instead of putting a guess there.
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace tvx::os::linux_sysfs {

// The value without its trailing line feed and blanks ("Battery\n" -> "Battery").
[[nodiscard]] std::string_view trimValue(std::string_view text);

// A hexadecimal identifier as sysfs writes them ("0x8086\n"; the "0x" is optional), at most
// 32 bits. Absent for an empty text, a non-hex character or an overflow.
[[nodiscard]] std::optional<uint32_t> parseHexID(std::string_view text);

// A decimal integer, optionally signed ("-1500000\n"). Absent for anything else.
[[nodiscard]] std::optional<int64_t> parseDecimal(std::string_view text);

// A link-layer address as sysfs writes it ("02:1a:2b:3c:4d:5e\n"), exactly six octets.
[[nodiscard]] std::optional<std::array<uint8_t, 6>> parseMACAddress(std::string_view text);

// The NUL-separated strings of a device-tree string-list property ("compatible").
[[nodiscard]] std::vector<std::string> splitStringList(std::string_view property);

}  // namespace tvx::os::linux_sysfs
