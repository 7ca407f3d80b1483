// SPDX-License-Identifier: MIT
// System Information's report of a Mac as a snapshot source: the `.spx` file its "Save" writes
// (the XML property list of `system_profiler -xml`), the output of `system_profiler -json`, and
// the text `system_profiler` prints. Mac owners share these far more often than registry dumps.
// The three are read into one model of the facts the library answers; where a snapshot folder
// also holds registry dumps or listings, those win (profiler_fill.h), since the report's values
// are display texts in the user's locale ("2,26 GHz", "16 GB", "463 117 873 152 bytes"), rounded
// and sometimes translated. Every number read from such a text keeps the text beside it.
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "foundation/result.h"

namespace tvx::os::snapshot {

// ---- The model -----------------------------------------------------------------------------------

// A number and the display text it was read from.
struct Shown {
  int64_t value = 0;
  std::string text;
  friend bool operator==(const Shown&, const Shown&) = default;
};

// The cores as `number_processors` gives them: a plain count (Intel, a virtual machine), or on
// Apple silicon "proc T:a:b" or "proc T:a:b:c", the total and then the count of each kind of core.
struct ProcessorCounts {
  int64_t total = 0;
  // The counts of each kind in the report's order; empty where it gives none, or where they do
  // not add up to the total (a warning says so).
  std::vector<int64_t> kinds;
  // Whether the report's order of the kinds is known to be fastest first: the three-field form.
  // The four-field form changed the order, so its kinds are named only by a listing beside it.
  bool fastestFirst = false;
  std::string text;
  friend bool operator==(const ProcessorCounts&, const ProcessorCounts&) = default;
};

struct ProfilerGraphics {
  std::optional<std::string> model;   // sppci_model, "Chipset Model:"
  std::optional<std::string> vendor;  // spdisplays_vendor, its token's name ("sppci_vendor_Apple": "Apple")
  std::optional<uint32_t> deviceID;   // spdisplays_device-id, "Device ID:"
  std::optional<Shown> vram;          // bytes; spdisplays_vram, _spdisplays_vram, "VRAM (...):"
  std::optional<int64_t> cores;       // sppci_cores, "Total Number of Cores:"
  std::vector<std::string> displays;  // the names under spdisplays_ndrvs, "Displays:"
  friend bool operator==(const ProfilerGraphics&, const ProfilerGraphics&) = default;
};

struct ProfilerBattery {
  std::optional<Shown> charge;           // percent: state of charge
  std::optional<Shown> chargeRemaining;  // mAh, where the release gives it
  std::optional<Shown> fullCharge;       // mAh, the full-charge capacity, where the release gives it
  std::optional<Shown> maximumCapacity;  // percent of the design capacity ("Maximum Capacity:")
  std::optional<int64_t> cycleCount;
  std::optional<std::string> condition;  // "Normal", "Good", "Service Recommended"
  std::optional<bool> charging, fullyCharged;
  std::optional<std::string> serial, manufacturer, deviceName;
  std::optional<int64_t> amperage;  // mA, negative while discharging
  std::optional<int64_t> voltage;   // mV
  friend bool operator==(const ProfilerBattery&, const ProfilerBattery&) = default;
};

struct ProfilerInterface {
  std::string bsdName;  // "en0"
  std::optional<std::array<uint8_t, 6>> mac;
  friend bool operator==(const ProfilerInterface&, const ProfilerInterface&) = default;
};

struct ProfilerMemorySlot {
  std::string name;           // "BANK 0/ChannelA-DIMM0"; empty for the one flat size of Apple silicon
  std::optional<Shown> size;  // bytes
  std::optional<std::string> type;
  std::optional<Shown> speed;  // hertz
  friend bool operator==(const ProfilerMemorySlot&, const ProfilerMemorySlot&) = default;
};

struct ProfilerReport {
  // SPHardwareDataType
  std::optional<std::string> machineModel, machineName, modelNumber;
  std::optional<std::string> processorName;  // cpu_type (Intel), chip_type (Apple silicon)
  bool appleSilicon = false;                 // the report names a chip
  std::optional<Shown> processorSpeed;       // hertz
  std::optional<ProcessorCounts> cores;
  std::optional<int64_t> packages;
  std::optional<bool> hyperThreading;
  std::optional<Shown> l2PerCore, l2, l3;  // bytes
  std::optional<Shown> physicalMemory;     // bytes
  std::optional<std::string> bootROMVersion, osLoaderVersion, smcVersion, serialNumber, platformUUID;
  // SPSoftwareDataType
  std::optional<std::string> osVersion, kernelVersion;

  std::vector<ProfilerGraphics> graphics;
  std::optional<ProfilerBattery> battery;  // a desktop's report has no battery item
  std::vector<ProfilerInterface> interfaces;
  std::vector<ProfilerMemorySlot> memory;

  // Values present but not understood, each saying which and why; the report is read without them.
  std::vector<Refusal> warnings;
  friend bool operator==(const ProfilerReport&, const ProfilerReport&) = default;
};

// ---- The forms -----------------------------------------------------------------------------------

enum class ProfilerForm : uint8_t { Xml, Json, Text };

// The form the bytes are in, told by content, not by name: an XML property list ("<?xml" or
// "<plist" once stray lines before it are passed), a JSON object ("{" after an optional UTF-8
// byte-order mark and blanks), or a text with a "Hardware:" or "Hardware Overview:" heading.
// Absent for anything else.
[[nodiscard]] std::optional<ProfilerForm> profilerFormOf(std::string_view bytes);

// The report in whichever form; refused when it is in none, or is malformed in its own.
[[nodiscard]] Result<ProfilerReport> parseProfilerReport(std::string_view bytes);
// One form each (profiler_plist.cpp for the two structured ones, profiler_text.cpp).
[[nodiscard]] Result<ProfilerReport> parseProfilerXml(std::string_view bytes);
[[nodiscard]] Result<ProfilerReport> parseProfilerJson(std::string_view bytes);
[[nodiscard]] Result<ProfilerReport> parseProfilerText(std::string_view text);

// ---- Display texts (profiler_values.cpp) ---------------------------------------------------------
// Numbers written for people in any locale: a decimal comma or point, thousands grouped with a
// blank, a no-break space (U+00A0), a narrow no-break space (U+202F), an apostrophe, or the other
// of comma and point; the unit after any of those blanks.

// A size in bytes: "16 GB" and "256 KB" in the binary units System Information means ("Go", "Mo",
// "Ko" of French), or an exact "463 117 873 152 bytes".
[[nodiscard]] std::optional<Shown> displaySize(std::string_view text);
// A clock in hertz: "2,26 GHz", "2400 MHz".
[[nodiscard]] std::optional<Shown> displaySpeed(std::string_view text);
// "100 %", "91%".
[[nodiscard]] std::optional<Shown> displayPercent(std::string_view text);
// A whole count, grouped or not, with an optional unit after it: "1 234", "-1200 mA".
[[nodiscard]] std::optional<Shown> displayCount(std::string_view text);

// `number_processors` as a text ("proc 8:4:4", "8"); a refusal for neither form. Counts of the
// kinds that do not add up to the total are dropped with a warning in `warnings`.
[[nodiscard]] Result<ProcessorCounts> processorCounts(std::string_view text, std::vector<Refusal>& warnings);

// A MAC address "aa:bb:cc:dd:ee:ff" (either case, '-' also); absent for any other text.
[[nodiscard]] std::optional<std::array<uint8_t, 6>> macAddress(std::string_view text);

// A token of the JSON and XML forms as a display word: "spdisplays_yes" is "yes",
// "sppci_vendor_Apple" "Apple", "activation_lock_enabled" "enabled"; other texts as they are.
[[nodiscard]] std::string untokened(std::string_view text);
// "TRUE", "Yes", "spdisplays_yes" and their opposites; absent for other texts.
[[nodiscard]] std::optional<bool> displayBoolean(std::string_view text);

}  // namespace tvx::os::snapshot
