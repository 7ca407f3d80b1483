// SPDX-License-Identifier: MIT
// TarvexPlatformReport: the machine as a whole. Model identifier with its family and version
// numbers, serial number, hardware UUID and board ID from the platform expert; the boot ROM's
// version and release date; the SMC version and the causes of the last sleep and shutdown; the
// byte order and the installed memory.
//
// The report reads everything once when it is made. updateData() reads the SMC again: the sleep
// cause changes, the SMC version and the shutdown cause keep their first values. A host that
// refreshes a report on one thread while reading it on another orders the two itself.
#pragma once

#include <tarvex/export.h>
#include <tarvex/types.h>
#include <tarvex/values.h>

#include <cstdint>
#include <memory>
#include <optional>
#include <string>

class TARVEX_API TarvexPlatformReport : public tvx::Object {
 public:
  // Reads the machine through the given registry master port; 0 obtains one. Absent when the port
  // cannot be obtained (code 1) or the platform expert cannot be read (code 2 "Platform Expert",
  // or code 4). A machine without SMC or boot ROM still gets a report; the error then holds the
  // last of those failures (code 2 "SMC" or "NVRAM", or code 4). The error out-parameter is
  // emptied first, so it tells of this report only.
  static std::shared_ptr<TarvexPlatformReport> initWithMasterPort(uint32_t masterPort, tvx::ErrorRef* error);

  ~TarvexPlatformReport() override;
  TarvexPlatformReport(const TarvexPlatformReport&) = delete;
  TarvexPlatformReport& operator=(const TarvexPlatformReport&) = delete;

  // Each area is read once: after one success these answer true without asking the registry.
  bool expertDetailsWithError(tvx::ErrorRef* error);
  bool romDetailsWithError(tvx::ErrorRef* error);
  // Looks the SMC up on every call; the sleep cause is read each time.
  bool smcDetailsWithError(tvx::ErrorRef* error);
  // Reads the SMC again, dropping any error.
  void updateData();
  // Releases the registry entries the report holds. Also done when the report is destroyed.
  void finalize();

  std::optional<std::string> boardID() const { return boardID_; }
  std::optional<std::string> uuid() const { return uuid_; }
  std::optional<std::string> romVersion() const { return romVersion_; }
  // Absent when the ROM's date names no calendar day.
  std::optional<tvx::Date> romReleaseDate() const { return romReleaseDate_; }
  std::optional<std::string> smcVersion() const { return smcVersion_; }
  std::optional<tvx::Number> sleepCause() const { return sleepCause_; }
  std::optional<tvx::Number> shutdownCause() const { return shutdownCause_; }
  TarvexDeviceFamily family() const { return family_; }
  TarvexPlatform platform() const { return platform_; }
  TarvexDeviceVersion version() const { return version_; }
  TarvexEndianness endianness() const { return endianness_; }
  // The model identifier as the registry holds it, data bytes read as text with their terminating
  // zero byte kept, as the registry helpers read every such property: "MacBookPro18,3" followed by
  // '\0', 15 characters. `model()->c_str()` gives the text without it, and
  // macModelFromIdentifier (tarvex/mac_models.h) ignores it.
  std::optional<std::string> model() const { return model_; }
  std::optional<std::string> serial() const { return serial_; }
  // GiB, or the integer -1 when the memory size cannot be read.
  std::optional<tvx::Number> memorySize() const { return memorySize_; }
  // The error of each figure the report could not read when it was made, by property name:
  // "endianness", "memorySize", the SMC's "smcVersion", "sleepCause" and "shutdownCause", the boot
  // ROM's "romVersion" and "romReleaseDate". A figure read, or absent from an area that was read,
  // has none; updateData leaves them as they are.
  const tvx::FigureErrors& failures() const { return failures_; }

 private:
  TarvexPlatformReport() = default;

  uint32_t masterPort_ = 0;
  uint32_t pexEntry_ = 0;
  uint32_t smcEntry_ = 0;
  uint32_t romEntry_ = 0;
  bool firstRunDoneForExpertDevice_ = false;
  bool firstRunDoneForROM_ = false;
  bool firstRunDoneForSMC_ = false;
  std::shared_ptr<const tvx::Dictionary> platformExpertRawDict_;
  std::shared_ptr<const tvx::Dictionary> romRawDict_;
  std::shared_ptr<const tvx::Dictionary> smcRawDict_;
  TarvexDeviceFamily family_ = TarvexDeviceFamilyUnknown;
  TarvexPlatform platform_ = TarvexPlatformUnknown;
  TarvexEndianness endianness_ = TarvexEndiannessUnknown;
  std::optional<std::string> model_;
  std::optional<std::string> serial_;
  std::optional<tvx::Number> memorySize_;
  std::optional<std::string> boardID_;
  std::optional<std::string> uuid_;
  std::optional<std::string> romVersion_;
  std::optional<tvx::Date> romReleaseDate_;
  std::optional<std::string> smcVersion_;
  std::optional<tvx::Number> sleepCause_;
  std::optional<tvx::Number> shutdownCause_;
  TarvexDeviceVersion version_{0, 0};
  tvx::FigureErrors failures_;
};
