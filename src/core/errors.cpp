// SPDX-License-Identifier: MIT
// The error model of <tarvex/errors.h>: the two error domains, the three text tables keyed by
// error code (short name, explanation, recovery text), the one lookup that hands their texts out,
// TVX_Common's conversions of codes and statuses into texts, and the synthesizers, which are the
// only place where the library makes error objects. The texts are constant data; the exported maps
// and domain strings are copies of them built before any host constructor (foundation/load_time.h).
#include <tarvex/common.h>
#include <tarvex/errors.h>

#include <cstring>
#include <memory>
#include <optional>
#include <string>

#include "foundation/load_time.h"
#include "os/mach_status.h"

// ---- Domains and text tables ----------------------------------------------------------------

namespace {

// The reverse-DNS identifier of the library; every error object it makes carries it.
constexpr char kDomain[] = "org.tarvex.Tarvex";
// Extended errors, which hold the operating-system status behind a failure.
constexpr char kExtendedDomain[] = "org.tarvex.Tarvex.extended";

// Short name, explanation and recovery text of each code: the texts the lookups and synthesizers
// read, constant from the start of the process to its end.
struct CodeTexts {
  TarvexError code;
  const char* name;
  const char* reason;
  const char* recovery;
};

constexpr CodeTexts kCodeTexts[] = {
    {TarvexErrorSuccess, "Success", "Nothing bad happened while performing the last operation",
     "Nothing to recover from"},
    {TarvexErrorNoMasterPort, "No Master Port",
     "IOKit encountered a problem while creating the MasterPort, see extended error informations for details",
     "Recovery depends on the exact IOKit error"},
    {TarvexErrorComponentNotAvailable, "Component not available", "Requested component isn't available on this machine",
     "Nothing to do"},
    {TarvexErrorIOKit, "IOKit error", "IOKit call failed, see extended error informations for details",
     "Recovery depends on the exact IOKit error"},
    {TarvexErrorPropertyExtraction, "Property extraction failed",
     "Couldn't get device properties list from IOService, see extended error informations for details",
     "Recovery depends on the exact IOKit error; however, it is most likely due a lack of memory"},
    {TarvexErrorSysCtlUnknownKey, "SysCtl called with unknown key",
     "Requested SysCtl key isn't available on this system", "Nothing to do"},
    {TarvexErrorSysCtlFailed, "SysCtl call failed",
     "SysCtl call failed, system likely doesn't handle the requested key", "Nothing to do"},
    {TarvexErrorWriteLocked, "Write locked", "Writing to device is currently forbidden", "Elevate yourself"},
    {TarvexErrorCast, "Cast error", "Cast error, IOKit likely returned meaningless data",
     "Nothing particular to do, apart from retrying"},
    {TarvexErrorComponentNotWritable, "Component not writable", "IOKit forbids write access to this component",
     "Nothing to do, privilege escalation won't help"},
    {TarvexErrorGeneral, "General error", "General error, something went wrong in the program itself!",
     "Reopen the program, then file a bug report"},
    {TarvexErrorUnknownState, "Unknown state", "Unknown state, something went wrong in the program itself!",
     "Reopen the program, then file a bug report"},
};

using TextField = const char* CodeTexts::*;

std::map<TarvexError, const char*> exportedTable(TextField field) {
  std::map<TarvexError, const char*> table;
  for (const CodeTexts& row : kCodeTexts) table.emplace(row.code, row.*field);
  return table;
}

}  // namespace

namespace {

tvx::BuiltFirst<std::string> domain;
tvx::BuiltFirst<std::string> extendedDomain;
tvx::BuiltFirst<std::map<TarvexError, const char*>> errorStrings;
tvx::BuiltFirst<std::map<TarvexError, const char*>> errorReasons;
tvx::BuiltFirst<std::map<TarvexError, const char*>> errorRecovery;

TVX_BUILDS_FIRST void buildExportedTables() {
  domain.build(kDomain);
  extendedDomain.build(kExtendedDomain);
  errorStrings.build(exportedTable(&CodeTexts::name));
  errorReasons.build(exportedTable(&CodeTexts::reason));
  errorRecovery.build(exportedTable(&CodeTexts::recovery));
}

}  // namespace

constinit const std::string& TVXErrorDomain = domain.object;
constinit const std::string& TVXErrorExtendedDomain = extendedDomain.object;
constinit const std::map<TarvexError, const char*>& TarvexErrorStrings = errorStrings.object;
constinit const std::map<TarvexError, const char*>& TarvexErrorReasons = errorReasons.object;
constinit const std::map<TarvexError, const char*>& TarvexErrorRecovery = errorRecovery.object;

namespace {

// The highest code whose texts a lookup hands out.
constexpr int32_t kHighestLookedUpCode = TarvexErrorGeneral;

// A code's text in one of the tables. Absent for a code above 65533 (so 65534 never yields its
// text) and for a code without an entry.
std::optional<std::string> errorText(TextField field, int32_t code) {
  if (code > kHighestLookedUpCode) return std::nullopt;
  for (const CodeTexts& row : kCodeTexts)
    if (row.code == code) return std::string(row.*field);
  return std::nullopt;
}

}  // namespace

// ---- Codes and statuses as texts ------------------------------------------------------------

std::optional<std::string> TVX_Common::errorToString(int32_t code) { return errorText(&CodeTexts::name, code); }

std::optional<std::string> TVX_Common::errorToExplanation(int32_t code) { return errorText(&CodeTexts::reason, code); }

std::optional<std::string> TVX_Common::errorToRecovery(int32_t code) { return errorText(&CodeTexts::recovery, code); }

std::optional<std::string> TVX_Common::iokitErrorToString(int32_t status) {
  return std::string(tvx::os::mach_error_string(status));
}

// ---- Synthesizers ---------------------------------------------------------------------------

namespace {

// strerror's text for a status, without strerror's shared buffer, so that errors may be made
// on several threads at once.
std::string strerrorText(int32_t status) {
  char buffer[256];
  return std::string(strerror_r(status, buffer, sizeof buffer));
}

// Description and failure reason of the code, each left out when the code has no text.
tvx::Dictionary explainedUserInfo(TarvexError code) {
  tvx::Dictionary info;
  if (auto reason = errorText(&CodeTexts::reason, code))
    info.insert_or_assign(tvx::NSLocalizedDescriptionKey, std::move(*reason));
  if (auto recovery = errorText(&CodeTexts::recovery, code))
    info.insert_or_assign(tvx::NSLocalizedFailureReasonErrorKey, std::move(*recovery));
  return info;
}

tvx::ErrorRef extendedError(int32_t status, std::string description) {
  tvx::Dictionary info;
  info.insert_or_assign(tvx::NSLocalizedDescriptionKey, std::move(description));
  return std::make_shared<tvx::Error>(kExtendedDomain, static_cast<int64_t>(status), std::move(info));
}

struct CallerEntry {
  tvx::Value object;
  const std::string& key;
};

tvx::ErrorRef makeError(TarvexError code, std::optional<CallerEntry> entry, tvx::ErrorRef underlying) {
  tvx::Dictionary info = explainedUserInfo(code);
  if (entry) info.insert_or_assign(entry->key, std::move(entry->object));
  if (underlying) info.insert_or_assign(tvx::NSUnderlyingErrorKey, tvx::ObjectRef(std::move(underlying)));
  return std::make_shared<tvx::Error>(kDomain, static_cast<int64_t>(code), std::move(info));
}

}  // namespace

tvx::ErrorRef synthesizeError(TarvexError code) { return makeError(code, std::nullopt, nullptr); }

tvx::ErrorRef synthesizeErrorWithObjectAndKey(TarvexError code, tvx::Value object, const std::string& key) {
  return makeError(code, CallerEntry{std::move(object), key}, nullptr);
}

tvx::ErrorRef synthesizeErrorExtIO(TarvexError code, int32_t status) {
  return makeError(code, std::nullopt, extendedError(status, tvx::os::mach_error_string(status)));
}

tvx::ErrorRef synthesizeErrorExtIOWithObjectAndKey(TarvexError code, int32_t status, tvx::Value object,
                                                   const std::string& key) {
  return makeError(code, CallerEntry{std::move(object), key},
                   extendedError(status, tvx::os::mach_error_string(status)));
}

tvx::ErrorRef synthesizeErrorExtSCWithObjectAndKey(TarvexError code, int32_t status, tvx::Value object,
                                                   const std::string& key) {
  return makeError(code, CallerEntry{std::move(object), key}, extendedError(status, strerrorText(status)));
}
