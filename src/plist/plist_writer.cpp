// SPDX-License-Identifier: MIT
// Values, and libplist's nodes, written as XML plists.
#include <tarvex/plist.h>

#include <variant>

#include "plist/plist_reader.h"

namespace tvx {

namespace {

// A new node for the value; nullptr for an object reference.
plist_t nodeOf(const Value& value) {
  struct Visit {
    plist_t operator()(bool b) const { return plist_new_bool(b ? 1 : 0); }
    plist_t operator()(const Number& n) const {
      return n.isFloating() ? plist_new_real(n.doubleValue()) : plist_new_uint(n.uint64Value());
    }
    plist_t operator()(const std::string& s) const { return plist_new_string(s.c_str()); }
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
        if (plist_t item = nodeOf(v)) plist_dict_set_item(out, key.c_str(), item);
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
