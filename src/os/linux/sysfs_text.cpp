// One-value sysfs/procfs file parsers.
#include "os/linux/sysfs_text.h"

#include <charconv>

namespace tvx::os::linux_sysfs {

std::string_view trimValue(std::string_view text) {
  while (!text.empty()) {
    char last = text.back();
    if (last != '\n' && last != ' ' && last != '\t' && last != '\r') break;
    text.remove_suffix(1);
  }
  return text;
}

std::optional<uint32_t> parseHexID(std::string_view text) {
  text = trimValue(text);
  if (text.size() > 2 && text[0] == '0' && (text[1] == 'x' || text[1] == 'X')) text.remove_prefix(2);
  if (text.empty()) return std::nullopt;
  uint32_t value = 0;
  auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), value, 16);
  if (ec != std::errc() || end != text.data() + text.size()) return std::nullopt;
  return value;
}

std::optional<int64_t> parseDecimal(std::string_view text) {
  text = trimValue(text);
  if (text.empty()) return std::nullopt;
  int64_t value = 0;
  auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), value, 10);
  if (ec != std::errc() || end != text.data() + text.size()) return std::nullopt;
  return value;
}

std::optional<std::array<uint8_t, 6>> parseMACAddress(std::string_view text) {
  text = trimValue(text);
  std::array<uint8_t, 6> bytes{};
  for (size_t i = 0; i < bytes.size(); ++i) {
    size_t at = i * 3;
    if (text.size() < at + 2 || (i + 1 < bytes.size() && (text.size() < at + 3 || text[at + 2] != ':')))
      return std::nullopt;
    auto [end, ec] = std::from_chars(text.data() + at, text.data() + at + 2, bytes[i], 16);
    if (ec != std::errc() || end != text.data() + at + 2) return std::nullopt;
  }
  if (text.size() != 17) return std::nullopt;
  return bytes;
}

std::vector<std::string> splitStringList(std::string_view property) {
  std::vector<std::string> strings;
  size_t start = 0;
  while (start < property.size()) {
    size_t nul = property.find('\0', start);
    if (nul == std::string_view::npos) nul = property.size();
    if (nul > start) strings.emplace_back(property.substr(start, nul - start));
    start = nul + 1;
  }
  return strings;
}

}  // namespace tvx::os::linux_sysfs
