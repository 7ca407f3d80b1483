// SPDX-License-Identifier: MIT
// Reading a named kernel value through sysctlbyname in the shape a test expects it, for the tests
// that point the live source at a captured or hand-made tree.
#pragma once

#include <cstdint>
#include <cstring>
#include <ostream>
#include <string>
#include <variant>
#include <vector>

#include "os/kernel_values.h"

namespace tvx::os::testing {

struct Unknown {
  friend bool operator==(Unknown, Unknown) { return true; }
  friend void PrintTo(Unknown, std::ostream* out) { *out << "unknown name"; }
};
using Expected = std::variant<int32_t, int64_t, std::string, Unknown>;

// What sysctlbyname answers for a name, read in the shape of the expectation: a text with its
// NUL, or an integer of exactly the expected width. Anything else reads as a text that says what
// came instead, so that a failing row shows it.
inline Expected readValue(const char* name, const Expected& shape) {
  size_t size = 0;
  if (sysctlbyname(name, nullptr, &size, nullptr, 0) != 0) return Unknown{};
  std::vector<char> buffer(size);
  if (sysctlbyname(name, buffer.data(), &size, nullptr, 0) != 0) return Unknown{};
  if (std::holds_alternative<std::string>(shape)) {
    if (buffer.empty() || buffer.back() != '\0') return "<not a text>";
    return std::string(buffer.data());
  }
  if (size == 4 && std::holds_alternative<int32_t>(shape)) {
    int32_t v;
    std::memcpy(&v, buffer.data(), 4);
    return v;
  }
  if (size == 8 && std::holds_alternative<int64_t>(shape)) {
    int64_t v;
    std::memcpy(&v, buffer.data(), 8);
    return v;
  }
  return "<" + std::to_string(size) + " bytes>";
}

}  // namespace tvx::os::testing
