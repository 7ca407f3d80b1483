// SPDX-License-Identifier: MIT
// Registry lookups and property readings of the registry-backed reports.
#include "system/registry_access.h"

#include <tarvex/errors.h>

#include <algorithm>

#include "foundation/dates.h"
#include "foundation/text_scan.h"
#include "foundation/utf8.h"
#include "os/diagnostics.h"

namespace tvx::system {

namespace {
void store(ErrorRef* error, ErrorRef made) {
  if (error) *error = std::move(made);
}
}  // namespace

std::optional<os::mach_port_t> resolveMasterPort(os::mach_port_t given, ErrorRef* error) {
  if (given != 0) return given;
  os::mach_port_t port = 0;
  const os::kern_return_t status = os::IOMasterPort(os::bootstrap_port, &port);
  if (status != os::KERN_SUCCESS) {
    store(error, synthesizeErrorExtIO(TarvexErrorNoMasterPort, status));
    return std::nullopt;
  }
  return port;
}

os::RegistryHandle firstServiceOfClass(os::mach_port_t port, const char* className) {
  os::RegistryHandle service(os::IOServiceGetMatchingService(port, os::IOServiceMatching(className)));
  if (!service) os::diagnose(std::string("registry entry of class ") + className + ": missing");
  return service;
}

const Value* figureProperty(const Dictionary* properties, std::string_view key, std::string_view entry) {
  const Value* value = lookup(properties, key);
  if (!value && os::diagnosing())
    os::diagnose("registry entry " + std::string(entry) + ": \"" + std::string(key) + "\" missing");
  return value;
}

std::shared_ptr<const Dictionary> readAllProperties(os::io_registry_entry_t entry, ErrorRef* error) {
  std::shared_ptr<Dictionary> properties;
  const os::kern_return_t status =
      os::IORegistryEntryCreateCFProperties(entry, &properties, os::kCFAllocatorDefault, 0);
  if (status != os::KERN_SUCCESS) {
    store(error, synthesizeErrorExtIO(TarvexErrorPropertyExtraction, status));
    return nullptr;
  }
  // An entry without properties answers an empty dictionary, never none.
  return properties ? std::move(properties) : std::make_shared<Dictionary>();
}

std::shared_ptr<const Dictionary> adoptAndRead(os::io_object_t& held, os::RegistryHandle fresh,
                                               std::string_view component, ErrorRef* error) {
  // A new handle for the field: the one held before is released first.
  os::RegistryHandle::adopt(held).reset();
  held = fresh.take();
  if (held == 0) {
    store(error, synthesizeErrorWithObjectAndKey(TarvexErrorComponentNotAvailable, Value(std::string(component)),
                                                 "Component"));
    return nullptr;
  }
  return readAllProperties(held, error);
}

bool boolValue(const Value* value) {
  if (!value) return false;
  if (const bool* b = value->asBool()) return *b;
  if (const Number* n = value->asNumber()) return n->isFloating() ? n->doubleValue() != 0.0 : n->int64Value() != 0;
  return false;
}

int32_t int32Value(const Value* value) {
  if (!value) return 0;
  if (const bool* b = value->asBool()) return *b ? 1 : 0;
  if (const Number* n = value->asNumber()) return static_cast<int32_t>(n->int64Value());
  return 0;
}

double floatingValue(const Value* value) {
  if (!value) return 0.0;
  if (const bool* b = value->asBool()) return *b ? 1.0 : 0.0;
  if (const Number* n = value->asNumber())
    return n->isFloating() ? n->doubleValue() : static_cast<double>(n->int64Value());
  return 0.0;
}

std::optional<std::string> storedString(const Value* value) {
  if (value && value->asString()) return *value->asString();
  return std::nullopt;
}

std::optional<Number> storedNumber(const Value* value) {
  if (value && value->asNumber()) return *value->asNumber();
  return std::nullopt;
}

std::optional<Number> storedCode(const Value* value) {
  if (auto number = storedNumber(value)) return number;
  const std::string* text = value ? value->asString() : nullptr;
  if (!text) return std::nullopt;
  const auto code = tvx::wholeNumber<int64_t>(*text);
  if (!code) return std::nullopt;
  return Number::sint64(*code);
}

std::optional<std::string> textFromData(const Value* value) {
  if (!value) return std::nullopt;
  if (const std::string* s = value->asString()) return *s;
  const Data* data = value->asData();
  if (!data) return std::nullopt;
  std::string text(data->bytes.begin(), data->bytes.end());
  if (!tvx::isValidUtf8(text)) return std::nullopt;
  return text;
}

std::optional<Date> romReleaseDate(std::string_view text) {
  const auto pieces = tvx::split(text, "/");
  if (pieces.size() < 3) return std::nullopt;
  // Most ROMs store the year with two digits ("10/31/13"); some write all four ("09/04/2015"),
  // which stand as they are rather than becoming the year 4015.
  constexpr int64_t kCentury = 2000;
  constexpr size_t kWholeYearDigits = 4;
  // A short year has at most three digits, so the century cannot overflow it.
  const tvx::LeadingNumber yearRead = tvx::scanLeadingNumber(pieces[2], 10);
  int64_t year = yearRead.value;
  if (yearRead.digits < kWholeYearDigits) year += kCentury;
  return startOfLocalDay(year, tvx::leadingNumber(pieces[0], 10), tvx::leadingNumber(pieces[1], 10));
}

std::optional<Date> batteryManufactureDate(uint32_t packed) {
  const int64_t year = static_cast<int64_t>(packed >> 9) + 1980;
  const int64_t month = (packed >> 5) & 15;
  const int64_t day = packed & 31;
  return startOfLocalDay(year, month, day);
}

}  // namespace tvx::system
