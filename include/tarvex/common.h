// SPDX-License-Identifier: MIT
// TVX_Common: the base of the facade and the home of the library's class-level conversions: error
// texts, enumeration names and text conversions (tables in names.h), machine identification.
#pragma once

#include <tarvex/export.h>
#include <tarvex/types.h>
#include <tarvex/values.h>

#include <cstdint>
#include <optional>
#include <string>

class TARVEX_API TVX_Common : public tvx::Object {
 public:
  // The texts of a code from the three tables; absent above 65533 and for a code without an
  // entry (so 65534, although it has texts, never yields one here).
  static std::optional<std::string> errorToString(int32_t code);
  static std::optional<std::string> errorToExplanation(int32_t code);
  static std::optional<std::string> errorToRecovery(int32_t code);
  // The platform's text for a device-registry or Mach status; never absent.
  static std::optional<std::string> iokitErrorToString(int32_t status);

  // The display name of a value (names.h). A value above the last named one before Unknown, a
  // negative value and a value without a name give absent, so "Unknown" is never answered.
  static std::optional<std::string> platformToString(TarvexPlatform platform);
  static std::optional<std::string> familyToString(TarvexDeviceFamily family);
  static std::optional<std::string> endiannessToString(TarvexEndianness endianness);
  static std::optional<std::string> cpuVendorToString(TarvexCPUVendor vendor);
  static std::optional<std::string> cpuArchToString(TarvexCPUArches arch);
  // The platform a text names: one with an "i" is iOS, else one with an "x" is OSX, any other
  // (also "watchOS", and an absent text) Unknown.
  static TarvexPlatform stringToPlatform(const std::optional<std::string>& text);
  // The device family of a family name or model identifier ("MacBook Pro", "Macmini6,2");
  // Unknown for an absent text and for a text no rule recognises.
  static TarvexDeviceFamily stringToFamily(const std::optional<std::string>& text);
  // Major, minor and patch of a version text such as "10.11.6"; 0 for a part that is missing
  // or has no digits in front. An absent text gives 0, 0, 0.
  static TarvexOSVersion osVersionFromString(const std::optional<std::string>& text);
  // The user's first preferred language ("de-DE"); absent when the user has none.
  static std::optional<std::string> userPreferredLanguages();

  // Which machine this is, from the kernel's "hw.model" and "hw.byteorder". On failure the
  // value holds "-", Unknown, Unknown (the version record is left as it was) and the error out-
  // parameter the kernel-value reader's error. deviceVersion also stores a success error object
  // (code 0) into a given error out-parameter when the model identifier was read.
  static bool deviceModel(std::optional<std::string>& model, tvx::ErrorRef* error);
  static bool deviceFamily(TarvexDeviceFamily& family, tvx::ErrorRef* error);
  static bool deviceEndianness(TarvexEndianness& endianness, tvx::ErrorRef* error);
  static bool deviceVersion(TarvexDeviceVersion& version, tvx::ErrorRef* error);

 protected:
  // Error state of the facade. Nothing in the library reads it; the facade's init sets it.
  // The error object field is not called `error`, because derived classes take error
  // out-parameters of that name in their member functions.
  tvx::ErrorRef errorObject;
  TarvexError errorCode = TarvexErrorUnknownState;
  int32_t extErrorCode = 0;
  int32_t writeLockState = 0;
};
