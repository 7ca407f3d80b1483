// SPDX-License-Identifier: MIT
// Values, and libplist's nodes, written as XML plists.
#include <tarvex/plist.h>

#include <algorithm>
#include <string>
#include <string_view>
#include <variant>

#include "foundation/utf8.h"
#include "plist/plist_reader.h"

namespace tvx {

namespace {

// Whether XML 1.0 can carry the character as it is; a carriage return it could, but a reader
// would turn it into a line feed.
bool isXmlCharacter(char32_t c) {
  return c == 0x9 || c == 0xA || (c >= 0x20 && c <= 0xD7FF) || (c >= 0xE000 && c <= 0xFFFD) || c >= 0x10000;
}

// Well-formed UTF-8 of characters XML carries; a zero byte, which would end the text early, is none.
bool isXmlText(std::string_view text) {
  const auto codePoints = decodeUtf8(text);
  return codePoints && std::all_of(codePoints->begin(), codePoints->end(), isXmlCharacter);
}

// A key must stay a text: each byte that is no UTF-8, and each character XML cannot carry,
// becomes U+FFFD.
std::string xmlKey(const std::string& key) {
  if (isXmlText(key)) return key;
  std::string out;
  for (const char32_t c : decodeUtf8(decodeUtf8Lossy(key)).value_or(U""))
    appendUtf8(out, isXmlCharacter(c) ? c : U'\uFFFD');
  return out;
}

// A new node for the value; nullptr for an object reference.
plist_t nodeOf(const Value& value) {
  struct Visit {
    plist_t operator()(bool b) const { return plist_new_bool(b ? 1 : 0); }
    plist_t operator()(const Number& n) const {
      return n.isFloating() ? plist_new_real(n.doubleValue()) : plist_new_uint(n.uint64Value());
    }
    // A text XML cannot carry (bytes that are no UTF-8, control bytes) is kept byte for byte as
    // <data>, the plist's form for bytes, rather than written as XML no reader accepts.
    plist_t operator()(const std::string& s) const {
      if (isXmlText(s)) return plist_new_string(s.c_str());
      return plist_new_data(s.data(), s.size());
    }
    plist_t operator()(const Data& d) const {
      return plist_new_data(reinterpret_cast<const char*>(d.bytes.data()), d.bytes.size());
    }
    plist_t operator()(const Array& a) const {
      plist_t out = plist_new_array();
      for (const auto& v : a)
        if (plist_t item = nodeOf(v)) plist_array_append_item(out, item);
      return out;
    }
    plist_t operator()(const Dictionary& d) const {
      plist_t out = plist_new_dict();
      for (const auto& [key, v] : d)
        if (plist_t item = nodeOf(v)) plist_dict_set_item(out, xmlKey(key).c_str(), item);
      return out;
    }
    plist_t operator()(const Date& d) const { return plist::newDate(d); }
    plist_t operator()(const ObjectRef&) const { return nullptr; }
  };
  return std::visit(Visit{}, value.storage());
}

}  // namespace

std::string xmlPlistOf(const Value& value) {
  plist::PlistPtr top(nodeOf(value));
  if (!top) top.reset(plist_new_dict());
  return plist::xmlText(top.get());
}

}  // namespace tvx

namespace tvx::plist {

std::string xmlText(plist_t node) {
  char* xml = nullptr;
  uint32_t length = 0;
  plist_to_xml(node, &xml, &length);
  std::string text(xml, length);
  plist_to_xml_free(xml);
  return text;
}

}  // namespace tvx::plist
