// SPDX-License-Identifier: MIT
// `tarvex efi build FILE`: the device-properties string for the devices and properties listed in
// a JSON file (see efi_request.h). A device named by its IDs becomes a record holding them; one
// named by its PCI address is read from the registry entry at that address, so its path is looked
// up by that entry's IDs. `tarvex efi build --plist FILE`: the string of a boot loader's plist
// (tarvex/efi_plist.h), whose paths are given, so no registry is asked. Exit 1 when a string cannot be
// built, 2 on unusable input. The command's wiring, with decode and path (efi_decode.cpp).
#include <tarvex/bounded_file.h>
#include <tarvex/efi.h>
#include <tarvex/efi_layout.h>
#include <tarvex/efi_plist.h>
#include <tarvex/pci.h>

#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <iostream>
#include <memory>
#include <optional>
#include <string>
#include <variant>
#include <vector>

#include "cli.h"
#include "efi_commands.h"
#include "efi_request.h"

namespace tarvex_cli {

namespace {

using EfiObjects = std::vector<std::shared_ptr<efiObject>>;

struct EfiOptions {
  bool plist = false;  // efi build --plist
  std::string buildFile;
  bool decodePlist = false;
  std::string decodeArgument;
  std::string pathArgument;
  std::optional<std::string> unknownSubcommand;
};

// Far above any device list or device-properties string (a Mac's is a few KB).
constexpr std::uintmax_t kMaxInputBytes = std::uintmax_t{16} << 20;

// The file's text, or why it cannot be read (a FIFO, a device, a folder, a huge file).
std::variant<std::string, ReportOutput> fileText(const std::string& path) {
  std::string why;
  if (auto text = tvx::readBoundedFile(path, kMaxInputBytes, &why)) return std::move(*text);
  return refusedReport("cannot read " + path + ": " + why, 2);
}

// --- Building -----------------------------------------------------------------------------------

std::shared_ptr<pciDevice> deviceWithIDs(const PciIDs& ids) {
  auto record = pciDevice::make();
  record->setVendor(tvx::Number::uint16(ids.vendor));
  record->setDevice(tvx::Number::uint16(ids.device));
  return record;
}

std::string addressText(const PciAddress& a) {
  char text[16];
  std::snprintf(text, sizeof text, "%02x:%02x.%x", a.bus, a.device, a.function);
  return text;
}

// The objects in request order, or a message naming the device that was not found.
std::variant<EfiObjects, std::string> efiObjectsFor(const std::vector<EfiRequest>& requests) {
  EfiObjects objects;
  for (size_t i = 0; i < requests.size(); ++i) {
    std::shared_ptr<pciDevice> device;
    if (const auto* ids = std::get_if<PciIDs>(&requests[i].device)) {
      device = deviceWithIDs(*ids);
    } else {
      const auto& address = std::get<PciAddress>(requests[i].device);
      device = efiObject::pciDeviceAt(address.bus, address.device, address.function);
      if (!device) return "device " + std::to_string(i + 1) + ": no PCI device at " + addressText(address);
    }
    objects.push_back(efiObject::create(std::move(device), requests[i].properties));
  }
  return objects;
}

// Which object's path cannot be built: the first one whose string alone is absent.
std::string unbuildable(const EfiObjects& objects) {
  for (size_t i = 0; i < objects.size(); ++i)
    if (!efiObject::stringWithArray({objects[i]}))
      return "device " + std::to_string(i + 1) +
             ": no device path (no registry entry with its vendor and device ID, no PNP root bridge above it, or "
             "a \"pcidebug\" device or function number on the way that does not fit a byte)";
  return "no device path";
}

// {"deviceProperties": "..."}, null when the string cannot be built; the text is the string alone.
ReportOutput buildOutput(const std::string& path) {
  auto read = fileText(path);
  if (auto* refused = std::get_if<ReportOutput>(&read)) return std::move(*refused);
  auto requests = parseEfiRequests(std::get<std::string>(read));
  if (auto* message = std::get_if<std::string>(&requests)) return refusedReport(path + ": " + *message, 2);
  auto objects = efiObjectsFor(std::get<std::vector<EfiRequest>>(requests));
  if (auto* message = std::get_if<std::string>(&objects)) return refusedReport(path + ": " + *message, 1);
  const auto& list = std::get<EfiObjects>(objects);
  const auto hex = efiObject::stringWithArray(list);
  ReportOutput output = madeReport({{"deviceProperties", hex ? nlohmann::json(*hex) : nlohmann::json(nullptr)}},
                                   hex ? *hex + '\n' : std::string(), hex ? 0 : 1);
  if (!hex) output.problem = path + ": " + unbuildable(list);
  return output;
}

// {"deviceProperties": "..."}; the text is the string alone.
ReportOutput plistBuildOutput(const std::string& path) {
  // "-" reads standard input, so that decode --plist can be piped into it.
  auto read = path == "-" ? argumentText(path) : fileText(path);
  if (auto* refused = std::get_if<ReportOutput>(&read)) return std::move(*refused);
  std::string why;
  const auto devices = tvx::efi::devicesFromPlist(std::get<std::string>(read), &why);
  if (!devices) return refusedReport(path + ": " + why, 2);
  const std::string hex = tvx::efi::stringWithDevices(*devices);
  return madeReport({{"deviceProperties", hex}}, hex + '\n');
}

}  // namespace

std::variant<std::string, ReportOutput> argumentText(const std::string& argument) {
  if (argument == "-") {
    // Standard input is read to its end, within the same bound as a file.
    std::string why;
    if (auto text = tvx::readBoundedStream(std::cin, kMaxInputBytes, &why)) return std::move(*text);
    return refusedReport("cannot read standard input: " + why, 2);
  }
  // The argument is a file when one of that name exists, otherwise the text itself.
  std::error_code ec;
  if (std::filesystem::exists(std::filesystem::symlink_status(argument, ec))) return fileText(argument);
  return argument;
}

Command addEfiCommand(CLI::App& app) {
  CLI::App* efi = app.add_subcommand("efi", "EFI device-properties strings and device paths");
  // At most one subcommand; a word that names none is caught here, so that the message can name it.
  efi->require_subcommand(0, 1);
  efi->footer(
      "Inputs: a device list in JSON (efi build FILE): [{\"vendor\": \"0x8086\", \"device\": \"0x0166\",\n"
      "\"properties\": [{\"name\": \"AAPL,ig-platform-id\", \"value\": \"0x0166000a\", \"width\": 4}]}, or\n"
      "{\"address\": \"00:02.0\", ...}], widths in bytes (1, 2, 4, 8); or a plist (efi build --plist FILE):\n"
      "DeviceProperties/Add, or a bare dictionary, of device paths (PciRoot(0x0)/Pci(0x2,0x0)) to\n"
      "properties, <data> as bytes, <string> as its bytes without a closing zero, <integer> as 4\n"
      "little-endian bytes (8 beyond 32 bits). Hexadecimal text may be wrapped (xxd -p), spaced,\n"
      "0x-prefixed or in ioreg's <...>.");
  auto options = std::make_shared<EfiOptions>();
  auto build = efi->add_subcommand("build", "Build the device-properties string for the devices listed in FILE");
  build->add_flag("--plist", options->plist, "FILE is a boot loader's DeviceProperties plist, not a JSON list");
  build
      ->add_option("file", options->buildFile,
                   "JSON list of devices (by IDs or PCI address) and properties, or a plist (- for standard input)")
      ->type_name("FILE")
      ->required();
  auto decode = efi->add_subcommand("decode", "Print the devices and properties of a device-properties string");
  decode->add_flag("--plist", options->decodePlist, "Print the boot loader's DeviceProperties plist of them");
  decode
      ->add_option("string", options->decodeArgument,
                   "The hexadecimal string, a file holding it, or - for standard input")
      ->type_name("HEX|FILE|-")
      ->required();
  auto path = efi->add_subcommand("path", "A device path's text as hexadecimal bytes, or its bytes as text");
  path->add_option("path", options->pathArgument, "PciRoot(0x0)/Pci(0x2,0x0), or the bytes 02010c00...7fff0400")
      ->type_name("TEXT|HEX")
      ->required();
  efi->add_option("subcommand", options->unknownSubcommand)->group("");
  return {efi, {{"efi", [build, decode, path, options] {
                   if (options->unknownSubcommand)
                     return refusedReport(
                         "efi " + *options->unknownSubcommand + ": no such subcommand; efi takes build, decode or path",
                         2);
                   if (!path->parsed() && !build->parsed() && !decode->parsed())
                     return refusedReport("efi: a subcommand is required: build, decode or path", 2);
                   if (build->parsed())
                     return options->plist ? plistBuildOutput(options->buildFile) : buildOutput(options->buildFile);
                   if (decode->parsed()) return decodeOutput(options->decodeArgument, options->decodePlist);
                   return pathOutput(options->pathArgument);
                 }}}};
}

}  // namespace tarvex_cli
