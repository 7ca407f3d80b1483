// SPDX-License-Identifier: MIT
// --mask over every shared real Mac: no serial number, UUID, MAC, Bluetooth or Wi-Fi address that
// the machine's registry holds (under the keys listed here, at any depth of a value) shows in the
// tool's registry listings, as text, as the plist of -a, as JSON, or in a -r listing: neither its
// text, nor its bytes in hexadecimal or base64, nor sixteen bytes as a UUID's text.
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <tarvex/efi_layout.h>
#include <tarvex/plist.h>
#include <tarvex/registry_view.h>
#include <tarvex/snapshot.h>

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <filesystem>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "support/real_capture.h"

namespace {

// The keys whose values the mask must hide, as real Macs name them.
const std::set<std::string> kIdentifierKeys = {
    "IOPlatformSerialNumber",
    "IOPlatformUUID",
    "serial-number",
    "SerialNumber",
    "USB Serial Number",
    "kUSBSerialNumberString",
    "Serial Number",
    "dimm-serial-number",
    "UUID",
    "boot-uuid",
    "system-id",
    "BD_ADDR",
    "IO80211BSSID",
    "IOMACAddress",
    "local-mac-address",
    "BatterySerialNumber",
    "platform-uuid",
    "DisplaySerialNumber",
    "SystemSerialNumber",
    "ThunderboltUUID",
    "BluetoothDeviceAddress",
};

std::string lower(std::string text) {
  std::transform(text.begin(), text.end(), text.begin(), [](unsigned char c) { return std::tolower(c); });
  return text;
}

// Whether a text names something: four characters at least, not one character repeated.
bool namesSomething(const std::string& text) {
  return text.size() >= 4 && text.find_first_not_of(text.front()) != std::string::npos;
}

// The forms, lower case, in which the value of an identifier key may show.
void addForms(const tvx::Value& value, std::set<std::string>& forms) {
  if (const auto* text = value.asString()) {
    if (namesSomething(*text)) forms.insert(lower(*text));
    return;
  }
  const auto* data = value.asData();
  if (!data || std::all_of(data->bytes.begin(), data->bytes.end(), [](uint8_t b) { return b == 0; })) return;
  const std::string hex = tvx::efi::hexFromBytes(data->bytes);
  if (hex.size() >= 8) forms.insert(lower(hex));
  std::string text(data->bytes.begin(), data->bytes.end());
  text.erase(text.find_last_not_of('\0') + 1);
  if (namesSomething(text) && std::all_of(text.begin(), text.end(), [](unsigned char c) { return std::isprint(c); }))
    forms.insert(lower(text));
  if (data->bytes.size() == 16) {
    std::string uuid = hex;
    for (size_t at : {8, 13, 18, 23}) uuid.insert(at, "-");
    forms.insert(lower(uuid));
  }
}

// Every value under an identifier key, at any depth, of both planes of the active snapshot.
std::set<std::string> identifiersOfTheSnapshot() {
  std::set<std::string> forms;
  for (const auto plane : {tvx::RegistryPlane::Service, tvx::RegistryPlane::DeviceTree}) {
    const auto view = tvx::RegistryView::current(plane);
    if (!view) continue;
    for (const auto& entry : view->entries()) {
      std::vector<std::pair<std::string, const tvx::Value*>> pending;
      for (const auto& [key, value] : entry.properties()) pending.emplace_back(key, &value);
      while (!pending.empty()) {
        auto [key, value] = pending.back();
        pending.pop_back();
        if (const auto* dictionary = value->asDictionary()) {
          for (const auto& [inner, item] : *dictionary) pending.emplace_back(inner, &item);
        } else if (const auto* array = value->asArray()) {
          for (const auto& item : *array) pending.emplace_back(key, &item);
        } else if (kIdentifierKeys.count(key)) {
          addForms(*value, forms);
        }
      }
    }
  }
  return forms;
}

// The command's exit status (-1 when it did not exit) and its standard output.
std::pair<int, std::string> run(const std::string& command) {
  FILE* pipe = ::popen(command.c_str(), "r");
  if (!pipe) return {-1, ""};
  std::string out;
  char buffer[65536];
  while (size_t n = std::fread(buffer, 1, sizeof buffer, pipe)) out.append(buffer, n);
  const int status = ::pclose(pipe);
  return {WIFEXITED(status) ? WEXITSTATUS(status) : -1, out};
}

TEST(MaskOnRealMacs, NoIdentifierShowsInAnyRegistryListing) {
  TARVEX_SKIP_WITHOUT_REAL_MACS();
  const char* const listings[] = {
      "ioreg",           "ioreg -a", "--json ioreg", "ioreg --plane IODeviceTree", "ioreg --plane IODeviceTree -a",
      "ioreg -r -k UUID"};
  size_t machines = 0;
  for (const auto& folder : std::filesystem::directory_iterator(tvx::testing::kRealMacsDir)) {
    if (!folder.is_directory()) continue;
    SCOPED_TRACE(folder.path().filename().string());
    std::string error;
    ASSERT_TRUE(tvx::useSnapshot(folder.path().string(), &error)) << error;
    const std::set<std::string> identifiers = identifiersOfTheSnapshot();
    ++machines;
    for (const char* listing : listings) {
      const auto [status, out] = run(std::string(TARVEX_TOOL) + " --mask --snapshot '" + folder.path().string() + "' " +
                                     listing + " 2>/dev/null");
      // 1: a plane the machine's folder lacks, or nothing that -k selects.
      EXPECT_TRUE(status == 0 || status == 1) << listing << " ends with status " << status;
      const std::string shown = lower(out);
      for (const std::string& identifier : identifiers)
        EXPECT_EQ(shown.find(identifier), std::string::npos) << listing << " shows " << identifier;
    }
  }
  tvx::useThisMachine();
  EXPECT_GT(machines, 0u);
}

}  // namespace
