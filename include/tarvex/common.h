// TVX_Common: the base of the facade and the home of the library's class-level conversions (error
// texts here; name tables and machine identification are added by their own headers' sources).
#pragma once

#include <tarvex/types.h>
#include <tarvex/values.h>

#include <cstdint>
#include <optional>
#include <string>

class TVX_Common : public tvx::Object {
 public:
  // The texts of a code from the three tables; absent above 65533 and for a code without an
  // entry (so 65534, although it has texts, never yields one here).
  static std::optional<std::string> errorToString(int32_t code);
  static std::optional<std::string> errorToExplanation(int32_t code);
  static std::optional<std::string> errorToRecovery(int32_t code);
  // The platform's text for a device-registry or Mach status; never absent.
  static std::optional<std::string> iokitErrorToString(int32_t status);

 protected:
  // Error state of the facade. Nothing in the library reads it; the facade's init sets it.
  // The error object field is not called `error`, because derived classes take error
  // out-parameters of that name in their member functions.
  tvx::ErrorRef errorObject;
  TarvexError errorCode = TarvexErrorUnknownState;
  int32_t extErrorCode = 0;
  int32_t writeLockState = 0;
};
