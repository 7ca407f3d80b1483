// SPDX-License-Identifier: MIT
// The registry reads the platform and battery reports share: the steps to an entry's properties
// (obtaining a master port, finding an entry, reading all its properties, owning entry handles),
// and the property values as those reports read them: numbers as the platform reads them, values
// taken as stored, texts held in data values, and the two packed dates. Each step that fails makes
// the error object the reports hand to their callers; a value that cannot be read is a fallback
// or absent, never an error, as a report shows what it has.
#pragma once

#include <tarvex/values.h>

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "os/registry.h"

namespace tvx::system {

// The given port, or a new one from IOMasterPort when the given one is 0. Absent when
// IOMasterPort fails; the error then holds code 1 with the failing status.
[[nodiscard]] std::optional<os::mach_port_t> resolveMasterPort(os::mach_port_t given, ErrorRef* error);

// The first service of a class (or one of its subclasses), as a new handle; empty when there is none.
[[nodiscard]] os::RegistryHandle firstServiceOfClass(os::mach_port_t port, const char* className);

// All properties of an entry. Absent when they cannot be read; the error then holds code 4 with
// the failing status.
[[nodiscard]] std::shared_ptr<const Dictionary> readAllProperties(os::io_registry_entry_t entry, ErrorRef* error);

// Makes a freshly looked-up entry the held one and reads all its properties. Absent when the
// lookup found nothing (code 2, "Component" = component) or the properties cannot be read (code 4).
[[nodiscard]] std::shared_ptr<const Dictionary> adoptAndRead(os::io_object_t& held, os::RegistryHandle fresh,
                                                             std::string_view component, ErrorRef* error);

// The property `key` of the properties of an entry of class `entry`; absent when missing, which a
// diagnostic line then says ("registry entry IOPlatformExpertDevice: "board-id" missing"). For
// the reads of figures a report shows, not for probes of what a machine may have.
[[nodiscard]] const Value* figureProperty(const Dictionary* properties, std::string_view key, std::string_view entry);

// Property values as the platform's numbers read them. Registry numbers are signed whatever width
// they were stored with (a discharge current of -1104 mA may be stored as an unsigned 64-bit
// number), so integers read through their signed 64-bit value.
[[nodiscard]] bool boolValue(const Value* value);        // false when absent
[[nodiscard]] int32_t int32Value(const Value* value);    // 0 when absent; wider values are cut to 32 bits
[[nodiscard]] double floatingValue(const Value* value);  // 0 when absent

// Values taken as stored: absent when missing or of another kind.
[[nodiscard]] std::optional<std::string> storedString(const Value* value);
[[nodiscard]] std::optional<Number> storedNumber(const Value* value);
// A number as stored, or the number a text holds as a whole ("5"): some SMC versions store
// their cause codes as texts.
[[nodiscard]] std::optional<Number> storedCode(const Value* value);

// All bytes of a data value as UTF-8 text, nothing trimmed: the registry stores model names,
// board IDs and ROM dates as bytes, and a stored terminating zero byte becomes the text's last
// character. A string value is taken as it is (some sources store these texts as strings).
// Absent for a missing value, another kind of value, or bytes that are not UTF-8.
[[nodiscard]] std::optional<std::string> textFromData(const Value* value);

// The two packed dates the registry holds, each as the start of that day in the user's calendar
// and time zone (foundation/dates.h).
//
// The boot ROM's release date, "10/31/13": month, day and two-digit year (20yy), separated by
// "/"; a year of four digits or more ("09/04/2015") is the year itself. Absent when the text has
// fewer than three pieces or the pieces name no calendar day.
[[nodiscard]] std::optional<Date> romReleaseDate(std::string_view text);
// The battery's manufacture date in the Smart Battery Data packing: year since 1980 in bits 9 and
// up, month in bits 5-8, day in bits 0-4. Absent when the month or day is 0 (a battery that never
// stored its date) or the packing names no calendar day.
[[nodiscard]] std::optional<Date> batteryManufactureDate(uint32_t packed);

}  // namespace tvx::system
