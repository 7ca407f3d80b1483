// SPDX-License-Identifier: MIT
// The two text encodings a device-properties string involves. The string as a whole travels as
// hexadecimal text: two digits per byte, no separators, no prefix (the writing direction,
// hexFromBytes, is public and comes with <tarvex/efi_layout.h>). Property names inside it are
// UTF-16LE code units, converted here from and to the UTF-8 the library works with; malformed
// input on either side becomes U+FFFD rather than being dropped, so a name's length never
// silently shrinks.
#pragma once

#include <tarvex/efi_layout.h>

#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "foundation/result.h"

namespace tvx::efi {

// The bytes a text of hexadecimal digit pairs spells (either case), in every usual way of writing
// them: one run of digits, the wrapped lines of `xxd -p`, bytes or groups of bytes separated by
// white space, each group with or without "0x", the whole in the <...> that ioreg writes data in;
// or, in a text that holds a %, NVRAM's escaped bytes as `nvram -p` prints them (%02%01%0c%00%d0A).
// Anything else that is no digit, or a group with an odd count of digits, is refused with the
// offset of its character in the text as given.
[[nodiscard]] Result<std::vector<uint8_t>> bytesFromHex(std::string_view text);

// The text's UTF-16 code units, each written low byte first; no terminator.
[[nodiscard]] std::vector<uint8_t> utf16leFromUtf8(std::string_view text);

// The UTF-8 text of UTF-16LE code units; an odd trailing byte is left out.
[[nodiscard]] std::string utf8FromUtf16le(std::span<const uint8_t> bytes);

}  // namespace tvx::efi
