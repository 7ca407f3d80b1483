// The size probe and read of a text kernel value, shared by the text readers.
#pragma once

#include <cstdint>
#include <string>

// Probes the size of the value; when it has one, makes `value` (size - 1) NULs long and reads the
// value into it. Answers the result of the last kernel-value call; with no size, `value` is untouched.
[[nodiscard]] int32_t _sysctlStringForKey(const char* key, std::string& value);
