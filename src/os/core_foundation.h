// SPDX-License-Identifier: MIT
// The core-foundation stand-ins the code written after the platform's calls uses: the allocator
// argument, the type identifiers of property value kinds, making a new writable dictionary, and
// the text-encoding identifiers. The values themselves are the public ones of <tarvex/values.h>,
// so this is only the platform's vocabulary for them.
#pragma once

#include <tarvex/values.h>

#include <cstdint>
#include <memory>

namespace tvx::os {

// The allocator argument of the calls that make values; there is one allocator.
using CFAllocatorRef = const void*;
inline constexpr CFAllocatorRef kCFAllocatorDefault = nullptr;

// ---- Type identifiers -----------------------------------------------------------------------
// They hand out the public tvx::TypeID values, so that a kind a host application names and the
// one the library compares it with always agree.

using CFTypeID = TypeID;
constexpr CFTypeID CFBooleanGetTypeID() { return kBooleanTypeID; }
constexpr CFTypeID CFNumberGetTypeID() { return kNumberTypeID; }
constexpr CFTypeID CFStringGetTypeID() { return kStringTypeID; }
constexpr CFTypeID CFDataGetTypeID() { return kDataTypeID; }
constexpr CFTypeID CFArrayGetTypeID() { return kArrayTypeID; }
constexpr CFTypeID CFDictionaryGetTypeID() { return kDictionaryTypeID; }
constexpr CFTypeID CFDateGetTypeID() { return kDateTypeID; }

// ---- Dictionaries ---------------------------------------------------------------------------

// A new, empty, writable dictionary, as CFDictionaryCreateMutable makes one; nullptr when it
// fails. The platform's answer is NULL when memory runs out, so callers keep a path for that, and
// tests reach it through the fault table.
[[nodiscard]] std::shared_ptr<Dictionary> CFDictionaryCreateMutable();

// ---- Text encodings -------------------------------------------------------------------------
// The platform numbers encodings twice: the core-foundation way (kCFStringEncoding...) and the
// string class's way (NSStringEncoding).

inline constexpr uint32_t kCFStringEncodingUTF32LE = 0x1C000100;

// The Unicode encodings with a stated byte order have no number of their own in the string
// class's numbering; they are the core-foundation value with the top bit set.
constexpr uint64_t CFStringConvertEncodingToNSStringEncoding(uint32_t encoding) {
  return uint64_t{encoding} | 0x80000000u;
}

}  // namespace tvx::os
