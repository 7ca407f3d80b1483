// The named kernel values stand-in: sysctlbyname with the platform's contract, answered by the
// active source's KernelValues provider.
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>
#include <string_view>

namespace tvx::os {

// A provider of named kernel values with sysctlbyname's contract: with no buffer, *size is set to
// the value's size in bytes; with a buffer, the value's bytes (at most *size) are copied into it
// and *size is set to the number copied. The result is 0 on success and -1 on failure, with errno
// set (ENOENT for an unknown name).
class KernelValues {
 public:
  virtual ~KernelValues() = default;
  virtual int read(std::string_view name, void* buffer, size_t* size) = 0;
};

// Answers a read from a value's bytes as the platform does: a probe (no buffer) reports the size;
// a buffer gets what fits, and one smaller than the value fails with ENOMEM after the partial copy.
int answerKernelValue(std::span<const uint8_t> value, void* buffer, size_t* size);

// Answers a read of a name the machine does not publish: -1 with ENOENT.
int answerUnknownKernelValue();

// The platform call. New values are never written: a non-null newValue fails with EPERM.
int sysctlbyname(const char* name, void* oldValue, size_t* oldSize, const void* newValue, size_t newSize);

}  // namespace tvx::os
