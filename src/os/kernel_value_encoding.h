// The bytes of named kernel values as a Mac hands them out: numbers as 4- or 8-byte integers in
// this machine's byte order, texts with their terminating NUL. A reader tells the widths apart
// only by the size the kernel reports, so every provider must pick the same width for a name.
#pragma once

#include <cstdint>
#include <string_view>
#include <vector>

namespace tvx::os {

// The names a Mac holds as 8-byte integers: sizes in bytes and frequencies in hertz.
[[nodiscard]] bool isQuadKernelValue(std::string_view name);

[[nodiscard]] std::vector<uint8_t> int32Bytes(int32_t value);
[[nodiscard]] std::vector<uint8_t> int64Bytes(int64_t value);
[[nodiscard]] std::vector<uint8_t> textBytes(std::string_view text);
// An integer kernel value: 8 bytes for the quad names and for a value beyond 32 bits, else 4
// (a value that fits only as unsigned keeps its 32-bit pattern, as the kernel's unsigned ints do).
[[nodiscard]] std::vector<uint8_t> integerBytes(std::string_view name, int64_t value);

}  // namespace tvx::os
