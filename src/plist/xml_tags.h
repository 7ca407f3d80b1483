// SPDX-License-Identifier: MIT
// The tags of an XML property list as libplist reads them: the one reader of tags that both plist
// scanners use, the check that guards libplist (plist_checks.h) and the splitter that hands an
// `ioreg -a` dump over entry by entry (os/snapshot/ioreg_xml_plist.h). Each scanner then decides
// what a tag means to it: the check takes every form libplist accepts, the splitter only the plain
// one plist writers give.
#pragma once

#include <array>
#include <cstddef>
#include <optional>
#include <string_view>

namespace tvx::plist {

// The whitespace libplist passes over between XML elements.
constexpr bool isPlistSpace(char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n'; }

// The XML elements that hold a text: `<name>text</name>`.
inline constexpr std::array<std::string_view, 6> kPlistTextElements = {"key",  "string", "integer",
                                                                       "real", "data",   "date"};

[[nodiscard]] bool isTextElement(std::string_view name);

// One tag, from its '<' on. Its name runs to a blank, '/' or '>', as libplist reads it, so
// `<array >` and `<array attr="x">` name an array as `<array>` does.
struct XmlTag {
  size_t begin = 0;       // the '<'
  bool closing = false;   // `</name ...`
  std::string_view name;  // empty for a tag that starts with a blank, '/' or '>'
  char after = '>';       // what ends the name: '>', '/' or a blank

  [[nodiscard]] size_t nameEnd() const { return begin + (closing ? 2 : 1) + name.size(); }
  // `<name>` or `</name>`, nothing between name and '>'.
  [[nodiscard]] bool plain() const { return after == '>'; }
};

// The tag at `at` (a '<'); nothing when the bytes end, or another '<' comes, before its name ends.
[[nodiscard]] std::optional<XmlTag> xmlTagAt(std::string_view xml, size_t at);

// `<name/>`, written without blanks or attributes.
[[nodiscard]] bool isPlainEmpty(std::string_view xml, const XmlTag& tag);

// Where the closing tag of the text element that a plain `<name>` opens begins, so that its text
// runs from just past the opening tag up to there; nothing when it is not closed.
[[nodiscard]] std::optional<size_t> textElementEnd(std::string_view xml, const XmlTag& tag);

// Past a comment (`<!-- ... -->`) or a CDATA section (`<![CDATA[ ... ]]>`) that starts at `at`,
// or the end of the bytes when it is not closed; nothing when none starts there.
[[nodiscard]] std::optional<size_t> pastComment(std::string_view xml, size_t at);
[[nodiscard]] std::optional<size_t> pastCData(std::string_view xml, size_t at);

}  // namespace tvx::plist
