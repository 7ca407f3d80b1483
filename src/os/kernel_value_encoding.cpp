// Widths and byte layouts of kernel values.
#include "os/kernel_value_encoding.h"

#include <algorithm>
#include <array>
#include <cstring>
#include <limits>

namespace tvx::os {

namespace {

constexpr std::array<std::string_view, 15> kQuadNames = {
    "hw.busfrequency", "hw.busfrequency_max", "hw.busfrequency_min", "hw.cachelinesize", "hw.cpufrequency",
    "hw.cpufrequency_max", "hw.cpufrequency_min", "hw.l1dcachesize", "hw.l1icachesize", "hw.l2cachesize",
    "hw.l3cachesize", "hw.memsize", "hw.memsize_usable", "hw.pagesize", "hw.tbfrequency",
};

template <class T>
std::vector<uint8_t> bytesOf(T value) {
  std::vector<uint8_t> bytes(sizeof value);
  std::memcpy(bytes.data(), &value, sizeof value);
  return bytes;
}

}  // namespace

bool isQuadKernelValue(std::string_view name) {
  return std::find(kQuadNames.begin(), kQuadNames.end(), name) != kQuadNames.end();
}

std::vector<uint8_t> int32Bytes(int32_t value) { return bytesOf(value); }
std::vector<uint8_t> int64Bytes(int64_t value) { return bytesOf(value); }

std::vector<uint8_t> textBytes(std::string_view text) {
  std::vector<uint8_t> bytes(text.begin(), text.end());
  bytes.push_back(0);
  return bytes;
}

std::vector<uint8_t> integerBytes(std::string_view name, int64_t value) {
  const bool fits32 = value >= std::numeric_limits<int32_t>::min() && value <= std::numeric_limits<uint32_t>::max();
  if (isQuadKernelValue(name) || !fits32) return int64Bytes(value);
  return int32Bytes(static_cast<int32_t>(static_cast<uint32_t>(value)));
}

}  // namespace tvx::os
