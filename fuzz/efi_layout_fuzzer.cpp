// SPDX-License-Identifier: MIT
// The reader of EFI device-properties strings, on hostile input: the input is taken as the layout's
// raw bytes, as its hexadecimal text and as a device path's text. Whatever it reads must write back out and read
// again to the same devices; whatever it refuses must name where.
#include <cstddef>
#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "efi/properties_layout.h"
#include "efi/text_encodings.h"
#include "foundation/text_scan.h"
#include "fuzz_check.h"

namespace {

using tvx::fuzzing::require;

void readBack(std::span<const uint8_t> bytes) {
  const auto result = tvx::efi::decodeLayout(bytes);
  if (!result.ok()) {
    const auto& fault = result.refusal();
    require(fault.offset && *fault.offset <= bytes.size(), "a fault lies within the bytes read");
    require(!fault.message.empty(), "a fault has a message");
    return;
  }
  // A block may close its path at once (an end node first); only a path with nodes has a text.
  for (const auto& device : *result)
    require(tvx::efi::pathText(device.path).empty() == device.path.empty(), "a path with nodes has a text");
  const auto again = tvx::efi::decodeLayout(tvx::efi::writeLayout(*result));
  require(again.ok() && *again == *result, "what was read writes back to the same devices");
}

// A path read from text writes back to the same text's nodes, and through its bytes to them again.
void readPathText(std::string_view text) {
  std::string error;
  const auto path = tvx::efi::pathFromText(text, &error);
  if (!path) {
    require(!error.empty(), "a refused path says why");
    return;
  }
  const auto again = tvx::efi::pathFromText(tvx::efi::pathText(*path));
  require(again && *again == *path, "a path's text reads back to its nodes");
  // A node whose data its 16-bit length cannot count has no bytes; any other path has them.
  const auto bytes = tvx::efi::pathBytes(*path);
  if (!bytes) return;
  const auto fromBytes = tvx::efi::pathFromBytes(*bytes);
  require(fromBytes && *fromBytes == *path, "a path's bytes read back to its nodes");
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  readBack(std::span<const uint8_t>(data, size));
  readPathText(std::string_view(reinterpret_cast<const char*>(data), size));
  const auto hex = tvx::efi::bytesFromHex(std::string_view(reinterpret_cast<const char*>(data), size));
  if (hex.ok()) {
    readBack(*hex);
    const auto roundTrip = tvx::efi::bytesFromHex(tvx::hexFromBytes(*hex));
    require(roundTrip.ok() && *roundTrip == *hex, "hexadecimal text reads back to its bytes");
  } else {
    const auto& fault = hex.refusal();
    require(fault.offset && *fault.offset <= size, "a text fault lies within the text");
  }
  return 0;
}
