// Reading a text kernel value into a byte string: a size probe, then the copy.
#include "system/sysctl_string.h"

#include "os/kernel_values.h"

int32_t _sysctlStringForKey(const char* key, std::string& value) {
  size_t size = 0;
  int32_t result = tvx::os::sysctlbyname(key, nullptr, &size, nullptr, 0);
  if (size == 0) return result;
  value.clear();
  value.reserve(size);
  // The kernel's size counts the terminating NUL; the string's length does not. The string's own
  // terminator gives the copy room for it.
  value.resize(size - 1, '\0');
  return tvx::os::sysctlbyname(key, value.data(), &size, nullptr, 0);
}
