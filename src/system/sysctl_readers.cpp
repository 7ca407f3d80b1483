// SPDX-License-Identifier: MIT
// The typed kernel-value readers of <tarvex/sysctl.h>: each reader's size probe and read, and the
// error object a failed read makes. The text readers share one probe-and-read of the bytes, and
// every failure is reported the one way, so that all readers name the key and the raw result of
// the kernel-value call alike.
#include <tarvex/errors.h>
#include <tarvex/string_additions.h>
#include <tarvex/sysctl.h>

#include <cerrno>
#include <cstring>
#include <string_view>
#include <vector>

#include "foundation/text_scan.h"
#include "os/kernel_values.h"
#include "system/sysctl_figures.h"

TarvexError _sysctlErrorParser(int32_t result) {
  if (result == -1) return TarvexErrorSysCtlUnknownKey;
  if (result == 0) return TarvexErrorSuccess;
  return TarvexErrorSysCtlFailed;
}

namespace {

// ---- Failures -------------------------------------------------------------------------------

// A key's bytes outside 7-bit ASCII have no text of their own and read as '?' in the "Key" entry;
// a missing key reads as the empty text.
std::string asciiText(const char* key) {
  std::string text(key ? key : "");
  for (char& c : text)
    if (static_cast<unsigned char>(c) > 0x7f) c = '?';
  return text;
}

// Stores, when `error` is given, the error of `code` for `key` with `status` behind it, described
// by strerror.
void reportSysctlFailure(TarvexError code, int32_t status, const char* key, tvx::ErrorRef* error) {
  if (error) *error = synthesizeErrorExtSCWithObjectAndKey(code, status, asciiText(key), "Key");
}

// Fails the reader when the result is not a success; answers whether it was one.
bool succeeded(int32_t result, const char* key, tvx::ErrorRef* error) {
  TarvexError code = _sysctlErrorParser(result);
  if (code == TarvexErrorSuccess) return true;
  reportSysctlFailure(code, result, key, error);
  return false;
}

// ---- Reads ----------------------------------------------------------------------------------

// Probes the size of a text value; when it has one, reads the value into `value` and leaves it
// (size - 1) bytes long: the value without its terminating NUL. Answers the result of the last
// kernel-value call; with no size, `value` is untouched.
int32_t _sysctlStringForKey(const char* key, std::string& value) {
  size_t size = 0;
  int32_t result = tvx::os::sysctlbyname(key, nullptr, &size, nullptr, 0);
  if (size == 0) return result;
  const size_t probed = size;
  value.clear();
  // Room for every byte of the value: one whose last byte is no NUL (a negative or 64-bit number,
  // a structure) must not be written over the string's own terminator.
  value.resize(probed, '\0');
  result = tvx::os::sysctlbyname(key, value.data(), &size, nullptr, 0);
  value.resize(probed - 1);
  return result;
}

struct NumericRead {
  int32_t result;
  std::optional<double> value;  // absent when the probe reported no size or the read failed
};

// The two calls of a numeric read. Widths other than 4 and 8 bytes read as 0.0.
NumericRead readNumeric(const char* key) {
  size_t size = 0;
  int32_t result = tvx::os::sysctlbyname(key, nullptr, &size, nullptr, 0);
  if (size == 0) return {result, std::nullopt};
  std::vector<unsigned char> buffer(size);
  result = tvx::os::sysctlbyname(key, buffer.data(), &size, nullptr, 0);
  if (result != 0) return {result, 0.0};
  if (size == sizeof(int32_t)) {
    int32_t v;
    std::memcpy(&v, buffer.data(), sizeof v);
    return {result, static_cast<double>(v)};
  }
  if (size == sizeof(int64_t)) {
    int64_t v;
    std::memcpy(&v, buffer.data(), sizeof v);
    return {result, static_cast<double>(v)};
  }
  return {result, 0.0};
}

}  // namespace

// ---- Readers --------------------------------------------------------------------------------

bool sysctlSTDStringForKey(const char* key, std::string& value, tvx::ErrorRef* error) {
  return succeeded(_sysctlStringForKey(key, value), key, error);
}

bool sysctlNSStringForKey(const char* key, std::optional<std::string>& value, tvx::ErrorRef* error) {
  std::string bytes;
  if (!succeeded(_sysctlStringForKey(key, bytes), key, error)) return false;
  value = tvx::stringWithSTDString(bytes);
  return true;
}

bool sysctlCStringForKey(const char* key, char* buffer, size_t bufferSize, tvx::ErrorRef* error) {
  std::string bytes;
  if (!succeeded(_sysctlStringForKey(key, bytes), key, error)) return false;
  const std::string_view text = tvx::beforeFirstNul(bytes);
  if (!buffer || text.size() >= bufferSize) {
    reportSysctlFailure(TarvexErrorSysCtlFailed, ENOMEM, key, error);
    return false;
  }
  std::memcpy(buffer, text.data(), text.size());
  buffer[text.size()] = '\0';
  return true;
}

bool sysctlDoubleForKey(const char* key, double& value, tvx::ErrorRef* error) {
  NumericRead read = readNumeric(key);
  if (read.value) value = *read.value;
  return succeeded(read.result, key, error);
}

bool sysctlNumberForKey(const char* key, std::optional<tvx::Number>& value, tvx::ErrorRef* error) {
  NumericRead read = readNumeric(key);
  if (!succeeded(read.result, key, error)) return false;
  value = tvx::Number::float64(read.value.value_or(0.0));
  return true;
}

namespace tvx::system {

bool sysctlFigureForKey(const char* key, double& value, tvx::ErrorRef* error) {
  double read = 0;
  if (!sysctlDoubleForKey(key, read, error)) return false;
  if (!(read >= 0)) {
    reportSysctlFailure(TarvexErrorSysCtlFailed, ERANGE, key, error);
    return false;
  }
  value = read;
  return true;
}

}  // namespace tvx::system
