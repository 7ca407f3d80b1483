// SPDX-License-Identifier: MIT
// The check of an XML plist before libplist reads it: nesting, closing tags, keys libplist could
// not hold and texts that cannot be what their element says.
#include <algorithm>
#include <optional>
#include <string>
#include <vector>

#include "foundation/text_scan.h"
#include "plist/plist_checks.h"
#include "plist/xml_tags.h"

namespace tvx::plist {

namespace {

Refusal at(size_t offset, std::string what) { return Refusal::atOffset(offset, std::move(what)); }

// libplist asserts that a dictionary key is a C string: a zero byte, raw or as a character
// reference (&#0;, &#x00;), would stop it.
bool holdsZeroCharacter(std::string_view text) {
  if (text.find('\0') != std::string_view::npos) return true;
  for (size_t ref = text.find("&#"); ref != std::string_view::npos; ref = text.find("&#", ref + 2)) {
    size_t i = ref + 2;
    if (i < text.size() && (text[i] == 'x' || text[i] == 'X')) ++i;
    size_t digits = i;
    while (i < text.size() && text[i] == '0') ++i;
    if (i > digits && i < text.size() && text[i] == ';') return true;
  }
  return false;
}

bool allOf(std::string_view text, bool (*allowed)(char)) {
  return std::all_of(text.begin(), text.end(), [&](char c) { return isPlistSpace(c) || allowed(c); });
}

// Whether an element's text can be what the element says it is, so that a refusal can name the
// offset where libplist would only fail.
bool plausibleContent(std::string_view tag, std::string_view text) {
  if (tag == "integer")
    return !text.empty() &&
           allOf(text, [](char c) { return tvx::isHexDigit(c) || c == '-' || c == '+' || c == 'x' || c == 'X'; });
  if (tag == "real")
    return !text.empty() && allOf(text, [](char c) {
      return tvx::isDecimalDigit(c) || c == '-' || c == '+' || c == '.' || c == 'e' || c == 'E' || c == 'n' ||
             c == 'a' || c == 'i' || c == 'f';
    });
  if (tag == "data")
    return allOf(text, [](char c) {
      return tvx::isDecimalDigit(c) || (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || c == '+' || c == '/' ||
             c == '=';
    });
  if (tag == "date")
    return allOf(text, [](char c) { return tvx::isDecimalDigit(c) || c == '-' || c == ':' || c == 'T' || c == 'Z'; });
  return true;
}

// Where the next '>' at or after a place is; the places asked only grow, so each byte is looked at
// once however many tags lack a '>' of their own.
class NextTagEnd {
 public:
  explicit NextTagEnd(std::string_view xml) : xml_(xml) {}
  size_t from(size_t pos) {
    if (found_ == std::string_view::npos || found_ < pos) found_ = xml_.find('>', pos);
    return found_;
  }

 private:
  std::string_view xml_;
  size_t found_ = 0;
};

}  // namespace

Result<void> checkXmlPlist(std::string_view xml) {
  struct Open {
    bool isDict;
    size_t offset;
  };
  std::vector<Open> open;
  NextTagEnd tagEnd(xml);
  for (size_t pos = xml.find('<'); pos != std::string_view::npos; pos = xml.find('<', pos)) {
    if (auto past = pastComment(xml, pos)) {
      pos = *past;
      continue;
    }
    if (auto past = pastCData(xml, pos)) {
      pos = *past;
      continue;
    }
    const auto tag = xmlTagAt(xml, pos);
    ++pos;
    if (!tag) continue;
    if (!tag->closing && tag->plain() && isTextElement(tag->name)) {
      const size_t begin = tag->nameEnd() + 1;
      const auto end = textElementEnd(xml, *tag);
      if (!end) return at(tag->begin, "truncated: a <" + std::string(tag->name) + "> is not closed");
      std::string_view text = xml.substr(begin, *end - begin);
      if (tag->name == "key" && holdsZeroCharacter(text)) return at(tag->begin, "a key holds a zero character");
      if (!plausibleContent(tag->name, text)) return at(begin, "not the text of a <" + std::string(tag->name) + ">");
      pos = *end + 1;
      continue;
    }
    const bool isDict = tag->name == "dict";
    if (!isDict && tag->name != "array") continue;
    if (tag->closing) {
      if (open.empty() || open.back().isDict != isDict)
        return at(tag->begin, std::string(isDict ? "</dict>" : "</array>") + " does not close the open element");
      open.pop_back();
      continue;
    }
    // `<dict/>`, with or without attributes, holds nothing.
    const size_t end = tagEnd.from(tag->nameEnd());
    if (end != std::string_view::npos && xml[end - 1] == '/') continue;
    open.push_back({isDict, tag->begin});
    if (open.size() > kMaxPlistNesting)
      return at(tag->begin, "nested more than " + std::to_string(kMaxPlistNesting) + " deep");
  }
  if (!open.empty())
    return at(xml.size(), std::string("truncated: the <") + (open.back().isDict ? "dict" : "array") +
                              "> opened at offset " + std::to_string(open.back().offset) + " is not closed");
  return {};
}

}  // namespace tvx::plist
