// SPDX-License-Identifier: MIT
// Finding the machine's identities and masking them.
#include "mask.h"

#include <tarvex/battery_report.h>
#include <tarvex/efi_layout.h>
#include <tarvex/facade.h>
#include <tarvex/mac_address.h>
#include <tarvex/platform_report.h>
#include <tarvex/plist.h>
#include <tarvex/registry_view.h>

#include <algorithm>
#include <cctype>
#include <initializer_list>
#include <string_view>
#include <vector>

namespace tarvex_cli {

namespace {

// What a registry key says its value is, by its letters and digits alone ("dimm-serial-number",
// "USB Serial Number" and "kUSBSerialNumberString" alike): a serial number, a UUID (or GUID, or the
// SMBIOS system-id), a MAC address (Ethernet, Bluetooth's BD_ADDR, a Wi-Fi BSSID, FireWire's), or
// none of these.
bool namesAnIdentity(std::string_view key) {
  std::string name;
  for (char c : key)
    if (std::isalnum(static_cast<unsigned char>(c)))
      name += static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  for (std::string_view part :
       {"serialnumber", "uuid", "guid", "macaddress", "bdaddr", "bssid", "deviceaddress", "btaddress", "hwaddr"})
    if (name.find(part) != std::string::npos) return true;
  return name.ends_with("serial") || name == "systemid";
}

// Whether the text is runs of hexadecimal digits of these lengths, joined by `separator`. (No
// std::regex: its matcher recurses once per character, and a registry's data runs to megabytes.)
bool isHexRuns(std::string_view text, std::initializer_list<size_t> runs, char separator) {
  size_t at = 0;
  for (size_t run : runs) {
    if (at > 0 && (at >= text.size() || text[at++] != separator)) return false;
    if (text.size() - at < run) return false;
    for (size_t end = at + run; at < end; ++at)
      if (!std::isxdigit(static_cast<unsigned char>(text[at]))) return false;
  }
  return at == text.size();
}

bool isUuidText(std::string_view text) { return isHexRuns(text, {8, 4, 4, 4, 12}, '-'); }
bool isMacWithColons(std::string_view text) { return isHexRuns(text, {2, 2, 2, 2, 2, 2}, ':'); }
bool isHexBytes(std::string_view text) {
  return !text.empty() && text.size() % 2 == 0 &&
         std::all_of(text.begin(), text.end(), [](char c) { return std::isxdigit(static_cast<unsigned char>(c)); });
}

// The data element's text of a plist holding these bytes: base64, as `ioreg -a` writes them.
std::string base64Of(const std::vector<uint8_t>& bytes) {
  const std::string xml = tvx::xmlPlistOf(tvx::Value(tvx::Data(bytes)));
  const size_t open = xml.find("<data>") + 6, close = xml.find("</data>");
  std::string text = xml.substr(open, close - open);
  std::erase_if(text, [](char c) { return std::isspace(static_cast<unsigned char>(c)); });
  return text;
}

std::string maskOf(const std::string& value) {
  // Bytes written in hexadecimal (a MAC address, a registry entry's data) become zero bytes.
  std::string mask = value;
  if (isUuidText(value) || isHexBytes(value) || isMacWithColons(value)) {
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

// Bytes written as hexadecimal digits: a UUID's text without its dashes, a MAC address's without
// its colons.
std::vector<uint8_t> bytesOfHex(const std::string& text) {
  std::vector<uint8_t> bytes;
  std::string digits;
  for (char c : text)
    if (std::isxdigit(static_cast<unsigned char>(c))) digits += c;
  for (size_t i = 0; i + 1 < digits.size(); i += 2)
    bytes.push_back(static_cast<uint8_t>(std::stoul(digits.substr(i, 2), nullptr, 16)));
  return bytes;
}

// Sixteen bytes as the text of a UUID.
std::string uuidTextOf(const std::vector<uint8_t>& bytes) {
  std::string hex = upper(tvx::efi::hexFromBytes(bytes));
  for (size_t at : {8, 13, 18, 23}) hex.insert(at, "-");
  return hex;
}

// Every string and data value of the properties, at any depth, with the key it stands under (an
// array's items under the array's key).
template <class Visit>
void forEachLeaf(const tvx::Dictionary& properties, Visit&& visit) {
  std::vector<std::pair<const std::string*, const tvx::Value*>> pending;
  for (const auto& [key, value] : properties) pending.emplace_back(&key, &value);
  while (!pending.empty()) {
    auto [key, value] = pending.back();
    pending.pop_back();
    if (const auto* dictionary = value->asDictionary())
      for (const auto& [inner, item] : *dictionary) pending.emplace_back(&inner, &item);
    else if (const auto* array = value->asArray())
      for (const auto& item : *array) pending.emplace_back(key, &item);
    else
      visit(*key, *value);
  }
}

}  // namespace

void Masker::addForm(const std::string& form, const std::string& mask) {
  if (std::any_of(replacements_.begin(), replacements_.end(), [&](const auto& r) { return r.first == form; })) return;
  auto at = std::find_if(replacements_.begin(), replacements_.end(),
                         [&](const auto& r) { return r.first.size() < form.size(); });
  replacements_.emplace(at, form, mask);
}

void Masker::addBytes(const std::vector<uint8_t>& bytes) {
  const size_t zeros = static_cast<size_t>(std::count(bytes.begin(), bytes.end(), 0));
  if (bytes.size() < 4 || zeros == bytes.size()) return;
  add(tvx::efi::hexFromBytes(bytes));
  if (bytes.size() == 16) add(uuidTextOf(bytes));
  const std::string base64 = base64Of(bytes);
  if (base64.size() >= 8) addForm(base64, base64Of(std::vector<uint8_t>(bytes.size(), 0)));
  std::string text(bytes.begin(), bytes.end());
  text.erase(text.find_last_not_of('\0') + 1);
  if (std::all_of(text.begin(), text.end(), [](char c) { return std::isprint(static_cast<unsigned char>(c)); }))
    add(text);
}

void Masker::add(const std::string& value) {
  const std::string text = value.substr(0, value.find_last_not_of('\0') + 1);
  // Text is shown, and masked, a line at a time: a value of several lines is masked line by line.
  for (size_t start = 0, feed = 0; start <= text.size(); start = feed + 1) {
    feed = std::min(text.find('\n', start), text.size());
    const std::string_view line = std::string_view(text).substr(start, feed - start);
    // A placeholder of one repeated character ("0000", "XXXX") names nothing, and masking it would
    // mask every run of it (a PCI ID of 0000).
    if (line.size() < 4 || line.find_first_not_of(line.front()) == std::string_view::npos) continue;
    std::vector<std::string> forms{std::string(line)};
    // A MAC address is also written with colons between its bytes, and without them; the bytes of
    // an address or a UUID held as data elsewhere show as their hexadecimal digits.
    if (line.size() == 12 && isHexBytes(line)) {
      std::string colons;
      for (size_t i = 0; i < line.size(); i += 2) colons += (i ? ":" : "") + lower(std::string(line.substr(i, 2)));
      forms.push_back(colons);
    } else if (isMacWithColons(line) || isUuidText(line)) {
      forms.push_back(tvx::efi::hexFromBytes(bytesOfHex(std::string(line))));
    }
    for (const std::string& form : forms)
      for (const std::string& shown : {form, lower(form), upper(form)}) addForm(shown, maskOf(shown));
  }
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
        forEachLeaf(entry.properties(), [&masker](const std::string& key, const tvx::Value& value) {
          const auto* text = value.asString();
          if (text && (namesAnIdentity(key) || isUuidText(*text))) masker.add(*text);
          if (const auto* data = value.asData(); data && namesAnIdentity(key)) masker.addBytes(data->bytes);
        });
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
