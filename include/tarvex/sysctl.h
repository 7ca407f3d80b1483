// SPDX-License-Identifier: MIT
// Typed reading of named kernel values. Each reader asks the kernel again on every call (nothing
// is cached), answers true on success, and on failure stores into a given error out-parameter an
// error object whose "Key" entry names the value and whose extended error holds the raw result of
// the kernel-value call.
#pragma once

#include <tarvex/export.h>
#include <tarvex/types.h>
#include <tarvex/values.h>

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>

// The code of a kernel-value call's result: -1 is an unknown key, 0 success, anything else failure.
TARVEX_API TarvexError _sysctlErrorParser(int32_t result);

// Fills the caller's byte string in place with the text's bytes (its NUL not counted). After a
// failed read, the string holds what the failed call left in it.
TARVEX_API bool sysctlSTDStringForKey(const char* key, std::string& value, tvx::ErrorRef* error);
// The text up to its first NUL, absent when it is not valid UTF-8 (the read still succeeds).
// Failure leaves `value` as it was.
TARVEX_API bool sysctlNSStringForKey(const char* key, std::optional<std::string>& value, tvx::ErrorRef* error);
// Copies the text up to its first NUL, and that NUL, into `buffer` of `bufferSize` bytes. A text
// that does not fit fails with TarvexErrorSysCtlFailed and leaves the buffer untouched.
TARVEX_API bool sysctlCStringForKey(const char* key, char* buffer, size_t bufferSize, tvx::ErrorRef* error);
// A 4- or 8-byte signed integer as a double; a value of any other width reads as 0.0. A value of
// no bytes leaves `value` as it was; a read that fails after the size probe leaves it at 0.0.
TARVEX_API bool sysctlDoubleForKey(const char* key, double& value, tvx::ErrorRef* error);
// As sysctlDoubleForKey, the value as a floating number. Failure leaves `value` as it was.
TARVEX_API bool sysctlNumberForKey(const char* key, std::optional<tvx::Number>& value, tvx::ErrorRef* error);
