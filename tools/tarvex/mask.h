// SPDX-License-Identifier: MIT
// --mask: the machine's serial numbers, UUIDs and MAC addresses hidden in whatever the tool prints,
// as `inxi -z` and `lshw -sanitize` do, for people who paste the output into bug reports. The
// values are found once: the platform and battery reports, the primary MAC address, and every
// registry property, at any depth of its value, whose key names such an identity (a serial
// number, a UUID or GUID, a MAC, Bluetooth or Wi-Fi address) or whose text is a UUID. Each is
// replaced, in every form the tool may print it (its text, its bytes in hexadecimal and in the
// base64 of a plist, a MAC address with colons, sixteen bytes as a UUID's text), wherever it
// stands by a mask of the same shape, so that columns stay aligned and a value still shows what
// kind it was: a serial number's letters and digits become X, a UUID
// 00000000-0000-0000-0000-000000000000, a MAC address and other bytes zeros.
#pragma once

#include <cstdint>
#include <nlohmann/json.hpp>
#include <string>
#include <utility>
#include <vector>

namespace tarvex_cli {

class Masker {
 public:
  // The identities of the machine the tool answers for now.
  static Masker ofThisMachine();
  // Masks this value too, and each of its lines; a text shorter than four characters, or of one
  // repeated character, is no identity and is left alone.
  void add(const std::string& value);

  // Masks bytes in every form they show: hexadecimal, base64, their text.
  void addBytes(const std::vector<uint8_t>& bytes);

  [[nodiscard]] std::string text(std::string text) const;
  // Every text of the document, keys included.
  [[nodiscard]] nlohmann::json json(const nlohmann::json& doc) const;

 private:
  // A form with a mask of its own; the longer forms first, so that one that holds another is
  // masked whole.
  void addForm(const std::string& form, const std::string& mask);

  std::vector<std::pair<std::string, std::string>> replacements_;  // value, mask
};

}  // namespace tarvex_cli
