// The platform's text-encoding identifiers and the conversion between its two numberings: the
// core-foundation one (kCFStringEncoding...) and the string class's one (NSStringEncoding).
#pragma once

#include <cstdint>

namespace tvx::os {

inline constexpr uint32_t kCFStringEncodingUTF32LE = 0x1C000100;

// The Unicode encodings with a stated byte order have no number of their own in the string
// class's numbering; they are the core-foundation value with the top bit set.
constexpr uint64_t CFStringConvertEncodingToNSStringEncoding(uint32_t encoding) {
  return uint64_t{encoding} | 0x80000000u;
}

}  // namespace tvx::os
