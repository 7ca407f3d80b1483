// sysctlbyname over the active source's kernel-value provider. A source without one behaves as a
// machine that publishes no names.
#include "os/kernel_values.h"

#include <algorithm>
#include <cerrno>
#include <cstring>

#include "os/source.h"

namespace tvx::os {

int answerKernelValue(std::span<const uint8_t> value, void* buffer, size_t* size) {
  if (!buffer) {
    *size = value.size();
    return 0;
  }
  const size_t copied = std::min(*size, value.size());
  if (copied > 0) std::memcpy(buffer, value.data(), copied);
  *size = copied;
  if (copied < value.size()) {
    errno = ENOMEM;
    return -1;
  }
  return 0;
}

int answerUnknownKernelValue() {
  errno = ENOENT;
  return -1;
}

int sysctlbyname(const char* name, void* oldValue, size_t* oldSize, const void* newValue, size_t newSize) {
  if (newValue || newSize != 0) {
    errno = EPERM;
    return -1;
  }
  if (!name || !oldSize) {
    errno = EINVAL;
    return -1;
  }
  auto provider = activeSource()->kernelValues;
  if (!provider) return answerUnknownKernelValue();
  return provider->read(name, oldValue, oldSize);
}

}  // namespace tvx::os
