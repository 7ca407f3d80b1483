// SPDX-License-Identifier: MIT
// Reading one XML tag of a property list at a time, as libplist reads its tags.
#include "plist/xml_tags.h"

#include <algorithm>
#include <string>

namespace tvx::plist {

namespace {

std::optional<size_t> pastDelimited(std::string_view xml, size_t at, std::string_view open, std::string_view close) {
  if (xml.substr(at, open.size()) != open) return std::nullopt;
  const size_t end = xml.find(close, at + open.size());
  return end == std::string_view::npos ? xml.size() : end + close.size();
}

}  // namespace

bool isTextElement(std::string_view name) {
  return std::find(kPlistTextElements.begin(), kPlistTextElements.end(), name) != kPlistTextElements.end();
}

std::optional<XmlTag> xmlTagAt(std::string_view xml, size_t at) {
  XmlTag tag;
  tag.begin = at;
  tag.closing = xml.substr(at + 1, 1) == "/";
  const size_t nameBegin = at + (tag.closing ? 2 : 1);
  size_t nameEnd = nameBegin;
  while (nameEnd < xml.size() && xml[nameEnd] != '>' && xml[nameEnd] != '/' && xml[nameEnd] != '<' &&
         !isPlistSpace(xml[nameEnd]))
    ++nameEnd;
  if (nameEnd >= xml.size() || xml[nameEnd] == '<') return std::nullopt;
  tag.name = xml.substr(nameBegin, nameEnd - nameBegin);
  tag.after = xml[nameEnd];
  return tag;
}

bool isPlainEmpty(std::string_view xml, const XmlTag& tag) {
  return !tag.closing && xml.substr(tag.nameEnd(), 2) == "/>";
}

std::optional<size_t> textElementEnd(std::string_view xml, const XmlTag& tag) {
  const std::string close = "</" + std::string(tag.name) + ">";
  const size_t end = xml.find(close, tag.nameEnd() + 1);
  if (end == std::string_view::npos) return std::nullopt;
  return end;
}

std::optional<size_t> pastComment(std::string_view xml, size_t at) { return pastDelimited(xml, at, "<!--", "-->"); }

std::optional<size_t> pastCData(std::string_view xml, size_t at) { return pastDelimited(xml, at, "<![CDATA[", "]]>"); }

}  // namespace tvx::plist
