// SPDX-License-Identifier: MIT
// Device properties in plists, read and written with libplist.
#include "efi_plist.h"

#include <plist/plist.h>

#include <cstdlib>
#include <memory>

namespace tarvex_cli {

namespace {

struct PlistFree {
  void operator()(plist_t node) const { plist_free(node); }
};
using Plist = std::unique_ptr<void, PlistFree>;

// A dictionary's items in the plist's order.
template <class Visit>
void forEachItem(plist_t dict, Visit&& visit) {
  plist_dict_iter iter = nullptr;
  plist_dict_new_iter(dict, &iter);
  for (;;) {
    char* key = nullptr;
    plist_t value = nullptr;
    plist_dict_next_item(dict, iter, &key, &value);
    if (!key) break;
    const std::string name = key;
    std::free(key);
    visit(name, value);
  }
  std::free(iter);
}

// Where the device paths are: DeviceProperties/Add of the boot loader's form, else the top.
plist_t devicesDictionary(plist_t root) {
  if (plist_t properties = plist_dict_get_item(root, "DeviceProperties"))
    if (plist_get_node_type(properties) == PLIST_DICT)
      if (plist_t add = plist_dict_get_item(properties, "Add"); add && plist_get_node_type(add) == PLIST_DICT)
        return add;
  return root;
}

std::variant<std::vector<uint8_t>, std::string> valueBytes(plist_t value) {
  switch (plist_get_node_type(value)) {
    case PLIST_DATA: {
      char* bytes = nullptr;
      uint64_t length = 0;
      plist_get_data_val(value, &bytes, &length);
      std::vector<uint8_t> out(bytes, bytes + length);
      std::free(bytes);
      return out;
    }
    case PLIST_STRING: {
      uint64_t length = 0;
      const char* text = plist_get_string_ptr(value, &length);
      return std::vector<uint8_t>(text, text + length);
    }
    case PLIST_UINT: {
      uint64_t number = 0;
      plist_get_uint_val(value, &number);
      const size_t width = number <= 0xFFFFFFFFu ? 4 : 8;
      std::vector<uint8_t> out;
      for (size_t i = 0; i < width; ++i) out.push_back(static_cast<uint8_t>((number >> (8 * i)) & 0xFF));
      return out;
    }
    default:
      return std::string("is no <data>, <string> or <integer>");
  }
}

}  // namespace

std::string devicePropertiesPlist(const std::vector<tvx::efi::Device>& devices) {
  Plist root(plist_new_dict());
  plist_t properties = plist_new_dict();
  plist_t add = plist_new_dict();
  for (const auto& device : devices) {
    plist_t values = plist_new_dict();
    for (const auto& p : device.properties)
      plist_dict_set_item(values, p.name.c_str(),
                          plist_new_data(reinterpret_cast<const char*>(p.value.data()), p.value.size()));
    plist_dict_set_item(add, tvx::efi::pathText(device.path).c_str(), values);
  }
  plist_dict_set_item(properties, "Add", add);
  plist_dict_set_item(root.get(), "DeviceProperties", properties);
  char* xml = nullptr;
  uint32_t length = 0;
  plist_to_xml(root.get(), &xml, &length);
  std::string text(xml, length);
  plist_to_xml_free(xml);
  return text;
}

std::variant<std::vector<tvx::efi::Device>, std::string> devicesFromPlist(std::string_view text) {
  plist_t parsed = nullptr;
  plist_from_memory(text.data(), static_cast<uint32_t>(text.size()), &parsed);
  Plist root(parsed);
  if (!root || plist_get_node_type(root.get()) != PLIST_DICT) return std::string("no plist dictionary");
  std::vector<tvx::efi::Device> devices;
  std::string problem;
  forEachItem(devicesDictionary(root.get()), [&](const std::string& pathText, plist_t values) {
    if (!problem.empty()) return;
    std::string why;
    auto path = tvx::efi::pathFromText(pathText, &why);
    if (!path) {
      problem = "\"" + pathText + "\": " + why;
      return;
    }
    if (plist_get_node_type(values) != PLIST_DICT) {
      problem = "\"" + pathText + "\": its properties are no dictionary";
      return;
    }
    tvx::efi::Device device{std::move(*path), {}};
    forEachItem(values, [&](const std::string& name, plist_t value) {
      if (!problem.empty()) return;
      auto bytes = valueBytes(value);
      if (auto* bad = std::get_if<std::string>(&bytes)) {
        problem = "\"" + pathText + "\" property \"" + name + "\" " + *bad;
        return;
      }
      device.properties.push_back({name, std::get<std::vector<uint8_t>>(std::move(bytes))});
    });
    devices.push_back(std::move(device));
  });
  if (!problem.empty()) return problem;
  return devices;
}

}  // namespace tarvex_cli
