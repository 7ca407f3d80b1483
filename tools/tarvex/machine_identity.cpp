// SPDX-License-Identifier: MIT
// What machine this is: `tarvex machine` (model identifier, family, version numbers and byte
// order), `tarvex platform` (model, serial number, boot ROM and SMC of the platform report) and
// `tarvex mac` (the primary Ethernet interface's hardware address), as text and JSON.
#include <tarvex/common.h>
#include <tarvex/errors.h>
#include <tarvex/mac_address.h>
#include <tarvex/mac_models.h>
#include <tarvex/platform_report.h>
#include <tarvex/ram_report.h>
#include <tarvex/types.h>

#include <functional>
#include <optional>
#include <string>

#include "cli.h"
#include "value_format.h"

namespace tarvex_cli {

namespace {

// --- Marketing names ----------------------------------------------------------------------------

// What the model table says of a model identifier: the name a person knows the Mac by, and its
// family where the library's family rules have no answer ("Mac14,6", "iMac16,1"). Absent where
// the table does not know the identifier.
struct MarketingIdentity {
  std::optional<std::string> name;
  std::optional<std::string> family;
};

MarketingIdentity marketingIdentity(const std::optional<std::string>& model, bool familyKnown) {
  const auto entry = model ? macModelFromIdentifier(*model) : std::nullopt;
  if (!entry) return {};
  return {entry->name, familyKnown ? std::nullopt : std::optional(entry->family)};
}

// Names the table does not know are null, which is no failure.
void addMarketingJson(Figures& figures, const MarketingIdentity& marketing) {
  figures.add("modelName", textJson(marketing.name));
  figures.add("marketingFamily", textJson(marketing.family));
}

void addMarketingText(TextBlock& block, const MarketingIdentity& marketing) {
  block.add("Model name", marketing.name.value_or("-"));
  if (marketing.family) block.add("Marketing family", *marketing.family);
}

// --- Machine identification ---------------------------------------------------------------------

// What the machine-identification queries answered; absent where a query failed, with its error.
struct MachineIdentity {
  std::optional<std::string> model;
  std::optional<TarvexDeviceFamily> family;
  std::optional<TarvexDeviceVersion> version;
  std::optional<TarvexEndianness> byteOrder;
  tvx::ErrorRef modelError, familyError, versionError, byteOrderError;
};

template <class T>
std::optional<T> answered(bool (*query)(T&, tvx::ErrorRef*), tvx::ErrorRef& error) {
  T value{};
  return query(value, &error) ? std::optional(value) : std::nullopt;
}

// The four queries, asked once.
MachineIdentity readMachineIdentity() {
  MachineIdentity machine;
  std::optional<std::string> model;
  if (TVX_Common::deviceModel(model, &machine.modelError)) machine.model = model;
  machine.family = answered(&TVX_Common::deviceFamily, machine.familyError);
  machine.version = answered(&TVX_Common::deviceVersion, machine.versionError);
  machine.byteOrder = answered(&TVX_Common::deviceEndianness, machine.byteOrderError);
  return machine;
}

std::optional<std::string> familyName(const MachineIdentity& machine) {
  return machine.family ? TVX_Common::familyToString(*machine.family) : std::nullopt;
}

std::optional<std::string> byteOrderName(const MachineIdentity& machine) {
  return machine.byteOrder ? TVX_Common::endiannessToString(*machine.byteOrder) : std::nullopt;
}

MarketingIdentity marketingIdentity(const MachineIdentity& machine) {
  return marketingIdentity(machine.model, familyName(machine).has_value());
}

std::function<tvx::ErrorRef()> given(const tvx::ErrorRef& error) {
  return [error] { return error; };
}

// {"model": "MacBookPro11,1", "modelName": "MacBook Pro (Retina, 13-inch, Late 2013) / ...",
// "family": "MacBook Pro", "marketingFamily": null, "version": {"major": 11, "minor": 1},
// "endianness": "Little Endian", "failures": {}}: the platform report's names for the same facts.
// A family or byte order without a name is null too, with "Component not available" naming it.
nlohmann::json machineJson(const MachineIdentity& machine) {
  Figures figures;
  figures.add("model", machine.model.has_value(), textJson(machine.model), given(machine.modelError));
  figures.add("family", machine.family.has_value(), textJson(familyName(machine)), given(machine.familyError));
  figures.add("version", machine.version.has_value(),
              machine.version ? versionJson(*machine.version) : nlohmann::json(nullptr), given(machine.versionError));
  figures.add("endianness", machine.byteOrder.has_value(), textJson(byteOrderName(machine)),
              given(machine.byteOrderError));
  addMarketingJson(figures, marketingIdentity(machine));
  return std::move(figures).json();
}

TextBlock machineText(const MachineIdentity& machine) {
  const MarketingIdentity marketing = marketingIdentity(machine);
  TextBlock block("Machine");
  block.add("Model identifier", machine.model.value_or("-"));
  block.add("Family", familyName(machine).value_or("Unknown"));
  addMarketingText(block, marketing);
  block.add("Version", machine.version ? versionText(*machine.version) : "-");
  block.add("Byte order", byteOrderName(machine).value_or("Unknown"));
  return block;
}

// Made whenever asked; the command fails when the model identifier cannot be read.
ReportOutput machineOutput() {
  const MachineIdentity machine = readMachineIdentity();
  ReportOutput output = madeReport(machineJson(machine), machineText(machine));
  output.status = machine.model ? 0 : 1;
  return output;
}

// --- Platform -----------------------------------------------------------------------------------

MarketingIdentity marketingIdentity(const TarvexPlatformReport& report) {
  return marketingIdentity(report.model(), TVX_Common::familyToString(report.family()).has_value());
}

// A figure of an area that could not be read is null, with the error the report kept for it.
nlohmann::json platformJson(const TarvexPlatformReport& report) {
  Figures figures;
  const TarvexDeviceVersion version = report.version();
  const auto& failures = report.failures();
  figures.add("model", textJson(report.model()));
  figures.add("family", textJson(TVX_Common::familyToString(report.family())));
  figures.add("version", versionJson(version));
  figures.add("serial", textJson(report.serial()));
  figures.add("uuid", textJson(report.uuid()));
  figures.add("boardID", textJson(report.boardID()));
  figures.add("romVersion", report.romVersion().has_value(), textJson(report.romVersion()), failures);
  figures.add("romReleaseDate", report.romVersion().has_value(), dateJson(report.romReleaseDate()), failures);
  figures.add("smcVersion", report.smcVersion().has_value(), textJson(report.smcVersion()), failures);
  figures.add("sleepCause", report.sleepCause().has_value(), numberJson(report.sleepCause()), failures);
  figures.add("shutdownCause", report.shutdownCause().has_value(), numberJson(report.shutdownCause()), failures);
  figures.add("endianness", textJson(TVX_Common::endiannessToString(report.endianness())));
  figures.add("memorySize", !failures.contains("memorySize"), numberJson(report.memorySize()), failures);
  figures.add("platform", textJson(TVX_Common::platformToString(report.platform())));
  addMarketingJson(figures, marketingIdentity(report));
  return std::move(figures).json();
}

TextBlock platformText(const TarvexPlatformReport& report) {
  const TarvexDeviceVersion version = report.version();
  TextBlock block("Platform");
  block.add("Model", textOf(report.model()));
  block.add("Family", textOf(TVX_Common::familyToString(report.family())));
  addMarketingText(block, marketingIdentity(report));
  block.add("Version", versionText(version));
  block.add("Serial number", textOf(report.serial()));
  block.add("Hardware UUID", textOf(report.uuid()));
  block.add("Board ID", textOf(report.boardID()));
  block.add("Boot ROM version", textOf(report.romVersion()));
  block.add("Boot ROM date", dayText(report.romReleaseDate()));
  block.add("SMC version", textOf(report.smcVersion()));
  block.add("Last sleep cause", numberText(report.sleepCause()));
  block.add("Last shutdown cause", numberText(report.shutdownCause()));
  block.add("Byte order", textOf(TVX_Common::endiannessToString(report.endianness())));
  block.add("Memory", gibText(report.memorySize()));
  block.add("Platform", textOf(TVX_Common::platformToString(report.platform())));
  return block;
}

// --- MAC address --------------------------------------------------------------------------------

// {"macAddress": "021a2b3c4d5e", "failures": {}}, null when absent, with its failure. No primary Ethernet interface is
// an answer, not a failure of the report: the address shows as absent, and the command exits 1.
ReportOutput macOutput() {
  const auto address = tvx::macAddress();
  TextBlock block("Network");
  block.add("MAC address", address.value_or("-"));
  Figures figures;
  figures.add("macAddress", address.has_value(), textJson(address), std::function<tvx::ErrorRef()>([] {
                return synthesizeErrorWithObjectAndKey(TarvexErrorComponentNotAvailable,
                                                       tvx::Value(std::string("primary Ethernet interface")),
                                                       "Component");
              }));
  ReportOutput output = madeReport(std::move(figures).json(), block);
  output.status = address ? 0 : 1;
  return output;
}

}  // namespace

Report machineSection() { return {"machine", machineOutput}; }

Report platformSection() {
  return facadeReport<TarvexPlatformReport>(
      "platform", "Platform",
      [](Tarvex& facade, tvx::ErrorRef* error) {
        return facade.platformReport(error) ? facade.platformReport() : nullptr;
      },
      platformJson, platformText);
}

Report macSection() { return {"mac", macOutput}; }

Command addMachineCommand(CLI::App& app) {
  return {app.add_subcommand("machine", "Model identifier, family, marketing name, version numbers and byte order"),
          {machineSection()}};
}

Command addPlatformCommand(CLI::App& app) {
  return {
      app.add_subcommand("platform", "Model and its marketing name, serial number, boot ROM and SMC of the machine"),
      {platformSection()}};
}

Command addMacCommand(CLI::App& app) {
  return {app.add_subcommand("mac", "MAC address of the primary Ethernet interface"), {macSection()}};
}

}  // namespace tarvex_cli
