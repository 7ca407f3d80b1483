// SPDX-License-Identifier: MIT
// The error model: the three text tables keyed by error code, the two error domains and the
// synthesizers that make every error object the library hands out.
//
// An error object has the domain TVXErrorDomain, the library code, and a user info holding the
// code's explanation (description) and recovery text (failure reason), optionally one entry the
// caller chose ("Component" or "Key" inside the library) and an extended error: an object of the
// domain TVXErrorExtendedDomain whose code is the operating-system status behind the failure.
#pragma once

#include <tarvex/export.h>
#include <tarvex/types.h>
#include <tarvex/values.h>

#include <cstdint>
#include <map>
#include <string>

// Short name, explanation and recovery text of each code. Built before any constructor of a host
// program runs, also when it links the library statically, and never changed or destroyed.
TARVEX_API extern const std::map<TarvexError, const char*>& TarvexErrorStrings;
TARVEX_API extern const std::map<TarvexError, const char*>& TarvexErrorReasons;
TARVEX_API extern const std::map<TarvexError, const char*>& TarvexErrorRecovery;

TARVEX_API extern const std::string& TVXErrorDomain;
TARVEX_API extern const std::string& TVXErrorExtendedDomain;

// Description and failure reason. A code without texts (65534 and above, or no entry) gets
// neither entry, since an absent text cannot be stored.
[[nodiscard]] TARVEX_API tvx::ErrorRef synthesizeError(TarvexError code);
// Adds the caller's entry, key -> object, stored as given.
[[nodiscard]] TARVEX_API tvx::ErrorRef synthesizeErrorWithObjectAndKey(TarvexError code, tvx::Value object,
                                                                       const std::string& key);
// Adds the extended error of a device-registry or Mach status, described by mach_error_string.
[[nodiscard]] TARVEX_API tvx::ErrorRef synthesizeErrorExtIO(TarvexError code, int32_t status);
[[nodiscard]] TARVEX_API tvx::ErrorRef synthesizeErrorExtIOWithObjectAndKey(TarvexError code, int32_t status,
                                                                            tvx::Value object, const std::string& key);
// Adds the extended error of a kernel-value call's result, described by strerror.
[[nodiscard]] TARVEX_API tvx::ErrorRef synthesizeErrorExtSCWithObjectAndKey(TarvexError code, int32_t status,
                                                                            tvx::Value object, const std::string& key);
