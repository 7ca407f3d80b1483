// SPDX-License-Identifier: MIT
// Device properties in the boot loaders' plists, read and written through the library's checked
// plist reader, so that a plist given to `efi build --plist` meets the same depth and size checks
// as a snapshot's.
#include <tarvex/efi_plist.h>

#include <variant>

#include "plist/plist_reader.h"

namespace tvx::efi {

namespace {

using plist::forEachItem;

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
      uint64_t length = 0;
      const char* bytes = plist_get_data_ptr(value, &length);
      const auto* begin = reinterpret_cast<const uint8_t*>(bytes);
      return std::vector<uint8_t>(begin, begin + (bytes ? length : 0));
    }
    case PLIST_STRING: {
      uint64_t length = 0;
      const char* text = plist_get_string_ptr(value, &length);
      return std::vector<uint8_t>(text, text + (text ? length : 0));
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

// The devices of the dictionary of device paths, or what cannot be used.
std::variant<std::vector<Device>, std::string> devicesOf(plist_t paths) {
  std::vector<Device> devices;
  std::string problem;
  forEachItem(paths, [&](std::string_view pathKey, plist_t values) {
    if (!problem.empty()) return;
    const std::string quoted = "\"" + std::string(pathKey) + "\"";
    std::string why;
    auto path = pathFromText(pathKey, &why);
    if (!path) {
      problem = quoted + ": " + why;
      return;
    }
    if (plist_get_node_type(values) != PLIST_DICT) {
      problem = quoted + ": its properties are no dictionary";
      return;
    }
    Device device{std::move(*path), {}};
    forEachItem(values, [&](std::string_view name, plist_t value) {
      if (!problem.empty()) return;
      auto bytes = valueBytes(value);
      if (auto* bad = std::get_if<std::string>(&bytes)) {
        problem = quoted + " property \"" + std::string(name) + "\" " + *bad;
        return;
      }
      device.properties.push_back({std::string(name), std::get<std::vector<uint8_t>>(std::move(bytes))});
    });
    devices.push_back(std::move(device));
  });
  if (!problem.empty()) return problem;
  return devices;
}

}  // namespace

std::string devicePropertiesPlist(const std::vector<Device>& devices) {
  plist::PlistPtr root(plist_new_dict());
  plist_t properties = plist_new_dict();
  plist_t add = plist_new_dict();
  for (const auto& device : devices) {
    plist_t values = plist_new_dict();
    for (const auto& p : device.properties)
      plist_dict_set_item(values, p.name.c_str(),
                          plist_new_data(reinterpret_cast<const char*>(p.value.data()), p.value.size()));
    plist_dict_set_item(add, pathText(device.path).c_str(), values);
  }
  plist_dict_set_item(properties, "Add", add);
  plist_dict_set_item(root.get(), "DeviceProperties", properties);
  return plist::xmlText(root.get());
}

std::optional<std::vector<Device>> devicesFromPlist(std::string_view bytes, std::string* error) {
  auto fail = [&](std::string why) {
    if (error) *error = std::move(why);
    return std::nullopt;
  };
  auto root = plist::readPlist(bytes);
  // The checks name the offset where they refuse; libplist's own failure is just no plist.
  if (!root.ok()) return fail(root.refusal().offset ? root.refusal().describe() : "no plist dictionary");
  if (plist_get_node_type(root->get()) != PLIST_DICT) return fail("no plist dictionary");
  auto devices = devicesOf(devicesDictionary(root->get()));
  if (auto* problem = std::get_if<std::string>(&devices)) return fail(std::move(*problem));
  return std::get<std::vector<Device>>(std::move(devices));
}

}  // namespace tvx::efi
