// SPDX-License-Identifier: MIT
// Makes a large `ioreg -a` XML dump for the loading benchmark: a snapshot folder's IOService
// plane with the platform expert's subtree repeated, each copy with IDs of its own.
//   tarvex_ioreg_plist_gen SNAPSHOT_DIR COPIES OUT.plist
#include <plist/plist.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iostream>
#include <string>

#include "foundation/text_scan.h"
#include "os/registry_tree.h"
#include "os/snapshot/snapshot_source.h"

namespace {

using namespace tvx::os;

plist_t toPlist(const tvx::Value& value) {
  const auto& v = value.storage();
  if (auto* b = std::get_if<bool>(&v)) return plist_new_bool(*b);
  if (auto* n = std::get_if<tvx::Number>(&v))
    return n->isFloating() ? plist_new_real(n->doubleValue()) : plist_new_uint(n->uint64Value());
  if (auto* s = std::get_if<std::string>(&v)) return plist_new_string(s->c_str());
  if (auto* d = std::get_if<tvx::Data>(&v))
    return plist_new_data(reinterpret_cast<const char*>(d->bytes.data()), d->bytes.size());
  if (auto* a = std::get_if<tvx::Array>(&v)) {
    plist_t array = plist_new_array();
    for (const auto& item : *a) plist_array_append_item(array, toPlist(item));
    return array;
  }
  if (auto* dict = std::get_if<tvx::Dictionary>(&v)) {
    plist_t out = plist_new_dict();
    for (const auto& [key, item] : *dict) plist_dict_set_item(out, key.c_str(), toPlist(item));
    return out;
  }
  return plist_new_string("");
}

plist_t entryPlist(const Registry& r, Registry::EntryRef ref, uint64_t idOffset) {
  const RegistryEntry& e = r.entry(ref);
  plist_t dict = plist_new_dict();
  for (const auto& [key, value] : e.properties()) plist_dict_set_item(dict, key.c_str(), toPlist(value));
  plist_dict_set_item(dict, "IORegistryEntryName", plist_new_string(e.name.c_str()));
  plist_dict_set_item(dict, "IOObjectClass", plist_new_string(e.className.c_str()));
  plist_dict_set_item(dict, "IORegistryEntryID", plist_new_uint(e.entryID + idOffset));
  if (e.location) plist_dict_set_item(dict, "IORegistryEntryLocation", plist_new_string(e.location->c_str()));
  const auto& kids = r.children(ref, Plane::Service);
  if (!kids.empty()) {
    plist_t children = plist_new_array();
    for (auto kid : kids) plist_array_append_item(children, entryPlist(r, kid, idOffset));
    plist_dict_set_item(dict, "IORegistryEntryChildren", children);
  }
  return dict;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 4) {
    std::cerr << "usage: tarvex_ioreg_plist_gen SNAPSHOT_DIR COPIES OUT.plist\n";
    return 2;
  }
  auto source = snapshot::loadSnapshot(argv[1]);
  if (!source.ok() || !(*source)->registry()) {
    std::cerr << "cannot load " << argv[1] << ": " << (source.ok() ? "" : source.refusal().describe()) << '\n';
    return 1;
  }
  const Registry& r = *(*source)->registry();
  const auto& top = r.children(r.root(), Plane::Service);
  const int64_t copies = tvx::leadingNumber(argv[2], 10);

  plist_t root = plist_new_dict();
  plist_dict_set_item(root, "IORegistryEntryName", plist_new_string("Root"));
  plist_dict_set_item(root, "IOObjectClass", plist_new_string("IORegistryEntry"));
  plist_dict_set_item(root, "IORegistryEntryID", plist_new_uint(r.entry(r.root()).entryID));
  plist_t children = plist_new_array();
  for (int64_t c = 0; c < copies; ++c)
    for (auto kid : top) plist_array_append_item(children, entryPlist(r, kid, static_cast<uint64_t>(c + 1) << 32));
  plist_dict_set_item(root, "IORegistryEntryChildren", children);

  char* xml = nullptr;
  uint32_t length = 0;
  plist_to_xml(root, &xml, &length);
  std::ofstream(argv[3], std::ios::binary).write(xml, length);
  std::free(xml);
  plist_free(root);
  return 0;
}
