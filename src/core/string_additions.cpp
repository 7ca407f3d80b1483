// SPDX-License-Identifier: MIT
// The string additions. Every text is validated before it is cut or searched, so that byte-level
// operations on UTF-8 always fall on character boundaries: a prefix that is itself well-formed
// UTF-8 and matches byte for byte ends where a character ends, whatever plane it is in.
#include <tarvex/string_additions.h>

#include <algorithm>

#include "foundation/text_scan.h"
#include "foundation/unicode_case.h"
#include "foundation/utf8.h"
#include "os/core_foundation.h"

const uint64_t kEncoding_wchar_t =
    tvx::os::CFStringConvertEncodingToNSStringEncoding(tvx::os::kCFStringEncodingUTF32LE);

namespace tvx {

static_assert(sizeof(wchar_t) == sizeof(char32_t), "wide strings hold one 32-bit unit per code point");

namespace {

bool allValid(std::initializer_list<std::string_view> texts) {
  return std::all_of(texts.begin(), texts.end(), [](std::string_view t) { return tvx::isValidUtf8(t); });
}

}  // namespace

std::optional<std::string> stringWithSTDString(const std::string& bytes) {
  const std::string_view content = tvx::beforeFirstNul(bytes);
  if (!tvx::isValidUtf8(content)) return std::nullopt;
  return std::string(content);
}

std::optional<std::string> stringWithSTDwString(const std::wstring& wide) {
  std::u32string units(wide.begin(), wide.end());
  return tvx::encodeUtf8(units);
}

std::string getString(std::string_view receiver) {
  if (!tvx::isValidUtf8(receiver)) return {};
  return std::string(tvx::beforeFirstNul(receiver));
}

std::wstring getwString(std::string_view receiver) {
  auto codePoints = tvx::decodeUtf8(receiver);
  if (!codePoints) return {};
  return std::wstring(codePoints->begin(), codePoints->end());
}

std::optional<std::string> removePrefix(std::string_view receiver, std::string_view prefix) {
  if (!allValid({receiver, prefix})) return std::nullopt;
  if (receiver.starts_with(prefix)) receiver.remove_prefix(prefix.size());
  return std::string(receiver);
}

std::optional<std::string> removeSuffix(std::string_view receiver, std::string_view suffix) {
  if (!allValid({receiver, suffix})) return std::nullopt;
  if (receiver.ends_with(suffix)) receiver.remove_suffix(suffix.size());
  return std::string(receiver);
}

std::optional<std::string> replaceString(std::string_view receiver, std::string_view find,
                                         std::string_view replacement) {
  if (!allValid({receiver, find, replacement})) return std::nullopt;
  if (find.empty()) return std::string(receiver);
  std::string out;
  out.reserve(receiver.size());
  size_t from = 0;
  for (size_t at = receiver.find(find); at != std::string_view::npos; at = receiver.find(find, from)) {
    out.append(receiver.substr(from, at - from)).append(replacement);
    from = at + find.size();
  }
  out.append(receiver.substr(from));
  return out;
}

bool containsString(std::string_view receiver, std::string_view needle) {
  return tvx::foldedContains(receiver, needle).value_or(false);
}

}  // namespace tvx
