// SPDX-License-Identifier: MIT
// Finding the machine's identities and masking them.
#include "mask.h"

#include <tarvex/battery_report.h>
#include <tarvex/efi_layout.h>
#include <tarvex/facade.h>
#include <tarvex/mac_address.h>
#include <tarvex/platform_report.h>
#include <tarvex/registry_view.h>

#include <algorithm>
#include <cctype>
#include <regex>

namespace tarvex_cli {

namespace {

// The registry properties that hold a machine's or a part's identity.
const char* const kIdentityKeys[] = {
    "IOPlatformSerialNumber", "IOPlatformUUID", "serial-number",     "BatterySerialNumber",    "IOMACAddress",
    "SerialNumber",           "Serial Number",  "USB Serial Number", "kUSBSerialNumberString", "platform-uuid",
};

std::string maskOf(const std::string& value) {
  static const std::regex uuid("[0-9A-Fa-f]{8}-[0-9A-Fa-f]{4}-[0-9A-Fa-f]{4}-[0-9A-Fa-f]{4}-[0-9A-Fa-f]{12}");
  // Bytes written in hexadecimal (a MAC address, a registry entry's data) become zero bytes.
  static const std::regex bytes("([0-9A-Fa-f]{2})+|([0-9A-Fa-f]{2}:){5}[0-9A-Fa-f]{2}");
  std::string mask = value;
  if (std::regex_match(value, uuid) || std::regex_match(value, bytes)) {
    for (char& c : mask)
      if (std::isxdigit(static_cast<unsigned char>(c))) c = '0';
  } else {
    for (char& c : mask)
      if (std::isalnum(static_cast<unsigned char>(c))) c = 'X';
  }
  return mask;
}

std::string lower(std::string text) {
  for (char& c : text) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return text;
}

std::string upper(std::string text) {
  for (char& c : text) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  return text;
}

// A property value as the texts that show it: a string; data as its hexadecimal digits and, when
// it is text, that text without the zero bytes after it.
std::vector<std::string> shownAs(const tvx::Value& value) {
  if (const auto* text = value.asString()) return {*text};
  const auto* data = value.asData();
  if (!data) return {};
  std::vector<std::string> out{tvx::efi::hexFromBytes(data->bytes)};
  std::string text(data->bytes.begin(), data->bytes.end());
  text.erase(text.find_last_not_of('\0') + 1);
  if (std::all_of(text.begin(), text.end(), [](char c) { return std::isprint(static_cast<unsigned char>(c)); }))
    out.push_back(text);
  return out;
}

}  // namespace

void Masker::add(const std::string& value) {
  const std::string text = value.substr(0, value.find_last_not_of('\0') + 1);
  // Text is shown, and masked, a line at a time: a value of several lines is masked line by line.
  if (const size_t feed = text.find('\n'); feed != std::string::npos) {
    add(text.substr(0, feed));
    add(text.substr(feed + 1));
  }
  // A placeholder of one repeated character ("0000", "XXXX") names nothing, and masking it would
  // mask every run of it (a PCI ID of 0000).
  if (text.size() < 4 || text.find_first_not_of(text.front()) == std::string::npos) return;
  for (const std::string& form : {text, lower(text), upper(text)})
    if (std::none_of(replacements_.begin(), replacements_.end(), [&](const auto& r) { return r.first == form; }))
      replacements_.emplace_back(form, maskOf(form));
  // A MAC address is also written with colons between its bytes.
  static const std::regex mac("[0-9A-Fa-f]{12}");
  if (std::regex_match(text, mac)) {
    std::string colons;
    for (size_t i = 0; i < text.size(); i += 2) colons += (i ? ":" : "") + lower(text.substr(i, 2));
    add(colons);
  }
  // Longer values first, so that one that holds another is masked whole.
  std::stable_sort(replacements_.begin(), replacements_.end(),
                   [](const auto& a, const auto& b) { return a.first.size() > b.first.size(); });
}

Masker Masker::ofThisMachine() {
  Masker masker;
  if (auto facade = Tarvex::investigate()) {
    if (auto platform = facade->platformReport(nullptr) ? facade->platformReport() : nullptr) {
      if (auto serial = platform->serial()) masker.add(*serial);
      if (auto uuid = platform->uuid()) masker.add(*uuid);
    }
    if (auto battery = facade->batteryReport(nullptr) ? facade->batteryReport() : nullptr)
      if (auto serial = battery->serial()) masker.add(*serial);
  }
  if (auto mac = tvx::macAddress()) masker.add(*mac);
  for (const auto plane : {tvx::RegistryPlane::Service, tvx::RegistryPlane::DeviceTree})
    if (const auto view = tvx::RegistryView::current(plane))
      for (const auto& entry : view->entries())
        for (const char* key : kIdentityKeys)
          if (const tvx::Value* value = tvx::lookup(&entry.properties(), key))
            for (const auto& shown : shownAs(*value)) masker.add(shown);
  return masker;
}

std::string Masker::text(std::string text) const {
  for (const auto& [value, mask] : replacements_)
    for (size_t at = 0; (at = text.find(value, at)) != std::string::npos; at += mask.size())
      text.replace(at, value.size(), mask);
  return text;
}

nlohmann::json Masker::json(const nlohmann::json& doc) const {
  if (doc.is_string()) return text(doc.get<std::string>());
  if (doc.is_array()) {
    nlohmann::json out = nlohmann::json::array();
    for (const auto& element : doc) out.push_back(json(element));
    return out;
  }
  if (!doc.is_object()) return doc;
  nlohmann::json out = nlohmann::json::object();
  for (const auto& [key, value] : doc.items()) out[text(key)] = json(value);
  return out;
}

}  // namespace tarvex_cli
