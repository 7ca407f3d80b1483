// SPDX-License-Identifier: MIT
// The platform report: the platform expert, the SMC and the boot ROM entries of the registry,
// with the byte order and memory size of the machine.
#include <tarvex/common.h>
#include <tarvex/platform_report.h>
#include <tarvex/ram_report.h>

#include <initializer_list>
#include <string>
#include <string_view>
#include <utility>

#include "os/diagnostics.h"
#include "os/registry.h"
#include "reports/machine_identification.h"
#include "system/registry_access.h"

using namespace tvx::reports;
using namespace tvx::system;

namespace {

// The entries the report reads, as diagnostic lines name them.
constexpr char kExpert[] = "IOPlatformExpertDevice";
constexpr char kSmc[] = "AppleSMC";
constexpr char kRom[] = "IODeviceTree:/rom";

}  // namespace

std::shared_ptr<TarvexPlatformReport> TarvexPlatformReport::initWithMasterPort(uint32_t masterPort,
                                                                               tvx::ErrorRef* error) {
  // A report with a missing area is still made, and the error out-parameter is the only word of
  // it: what a reused error object held before goes first.
  if (error) *error = nullptr;
  const auto port = resolveMasterPort(masterPort, error);
  if (!port) return nullptr;
  std::shared_ptr<TarvexPlatformReport> report(new TarvexPlatformReport());
  report->masterPort_ = *port;

  // Byte order and memory size never stop the report: their fallbacks (Unknown, -1) are kept and
  // their errors left for the caller.
  // Each failure is kept for the figures it leaves out; what a query writes reaches the caller as
  // if it had been handed the caller's out-parameter.
  auto keep = [&](bool read, const tvx::ErrorRef& why, std::initializer_list<const char*> figures) {
    if (error && why) *error = why;
    if (!read)
      for (const char* figure : figures) report->failures_.insert_or_assign(figure, why);
  };
  tvx::ErrorRef why;
  TarvexEndianness endianness = TarvexEndiannessUnknown;
  keep(TVX_Common::deviceEndianness(endianness, &why), why, {"endianness"});
  report->endianness_ = endianness;
  std::optional<tvx::Number> memorySize;
  why = nullptr;
  keep(TarvexRAMReport::size(memorySize, &why), why, {"memorySize"});
  report->memorySize_ = memorySize;
  report->platform_ = TarvexPlatformOSX;

  if (!report->expertDetailsWithError(error)) return nullptr;
  // A machine without SMC or boot ROM still has a platform report.
  why = nullptr;
  keep(report->smcDetailsWithError(&why), why, {"smcVersion", "sleepCause", "shutdownCause"});
  why = nullptr;
  keep(report->romDetailsWithError(&why), why, {"romVersion", "romReleaseDate"});
  return report;
}

TarvexPlatformReport::~TarvexPlatformReport() { finalize(); }

bool TarvexPlatformReport::expertDetailsWithError(tvx::ErrorRef* error) {
  if (firstRunDoneForExpertDevice_) return true;
  auto properties = adoptAndRead(pexEntry_, firstServiceOfClass(masterPort_, kExpert), "Platform Expert", error);
  if (!properties) return false;
  platformExpertRawDict_ = properties;
  const tvx::Dictionary* dict = properties.get();

  model_ = textFromData(figureProperty(dict, "model", kExpert));
  family_ = TVX_Common::stringToFamily(model_);
  version_ = modelVersion(model_.value_or(std::string()));
  serial_ = storedString(figureProperty(dict, "IOPlatformSerialNumber", kExpert));
  uuid_ = storedString(figureProperty(dict, "IOPlatformUUID", kExpert));
  boardID_ = textFromData(figureProperty(dict, "board-id", kExpert));
  firstRunDoneForExpertDevice_ = true;
  return true;
}

bool TarvexPlatformReport::smcDetailsWithError(tvx::ErrorRef* error) {
  auto properties = adoptAndRead(smcEntry_, firstServiceOfClass(masterPort_, kSmc), "SMC", error);
  if (!properties) return false;
  smcRawDict_ = properties;
  const tvx::Dictionary* dict = properties.get();

  // The version and the shutdown cause describe the boot the SMC came up with; only the sleep
  // cause moves while the machine runs.
  if (!firstRunDoneForSMC_) {
    smcVersion_ = storedString(figureProperty(dict, "smc-version", kSmc));
    shutdownCause_ = storedCode(figureProperty(dict, "ShutdownCause", kSmc));
    firstRunDoneForSMC_ = true;
  }
  sleepCause_ = storedCode(figureProperty(dict, "SleepCause", kSmc));
  return true;
}

bool TarvexPlatformReport::romDetailsWithError(tvx::ErrorRef* error) {
  if (firstRunDoneForROM_) return true;
  // The one "rom" node below the device tree's root, whatever its unit address: most Macs write
  // rom@0, the 12-inch MacBook rom@e0000. A path component without "@" matches any address.
  tvx::os::RegistryHandle rom(tvx::os::IORegistryEntryFromPath(masterPort_, kRom));
  if (!rom) tvx::os::diagnose(std::string("registry entry ") + kRom + ": missing");
  auto properties = adoptAndRead(romEntry_, std::move(rom), "NVRAM", error);
  if (!properties) return false;
  romRawDict_ = properties;
  const tvx::Dictionary* dict = properties.get();

  const auto releaseDate = textFromData(figureProperty(dict, "release-date", kRom));
  romReleaseDate_ = releaseDate ? tvx::system::romReleaseDate(*releaseDate) : std::nullopt;
  romVersion_ = textFromData(figureProperty(dict, "version", kRom));
  firstRunDoneForROM_ = true;
  return true;
}

void TarvexPlatformReport::updateData() { (void)smcDetailsWithError(nullptr); }

void TarvexPlatformReport::finalize() {
  // The public header keeps the entries as plain handles. Each is owned here to be released, and 0
  // left behind, so that the destructor's call after this one releases nothing twice.
  tvx::os::RegistryHandle::adopt(pexEntry_).reset();
  tvx::os::RegistryHandle::adopt(smcEntry_).reset();
  tvx::os::RegistryHandle::adopt(romEntry_).reset();
}
