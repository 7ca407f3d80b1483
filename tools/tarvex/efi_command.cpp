// `tarvex efi build FILE`: the device-properties string for the devices and properties listed in
// a JSON file (see efi_request.h). `tarvex efi decode HEX|FILE`: each device's path and
// properties of such a string. Exit 1 when a string cannot be built or read, 2 on unusable input.
#include <tarvex/efi.h>

#include <filesystem>
#include <fstream>
#include <iostream>
#include <sstream>
#include <string>

#include "commands.h"
#include "efi_build.h"
#include "efi_request.h"
#include "efi_view.h"

namespace tarvex_cli {

namespace {

std::optional<std::string> fileText(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  if (!in) return std::nullopt;
  std::ostringstream text;
  text << in.rdbuf();
  return text.str();
}

// Which object's path cannot be built: the first one whose string alone is absent.
std::string unbuildable(const std::vector<std::shared_ptr<efiObject>>& objects) {
  for (size_t i = 0; i < objects.size(); ++i)
    if (!efiObject::stringWithArray({objects[i]}))
      return "device " + std::to_string(i + 1) +
             ": no device path (no registry entry with its vendor and device ID, or no PNP root bridge above it)";
  return "no device path";
}

int runBuild(const std::string& path, const GlobalOptions& options) {
  const auto text = fileText(path);
  if (!text) {
    std::cerr << "tarvex: cannot read " << path << '\n';
    return 2;
  }
  auto requests = parseEfiRequests(*text);
  if (auto* message = std::get_if<std::string>(&requests)) {
    std::cerr << "tarvex: " << path << ": " << *message << '\n';
    return 2;
  }
  auto objects = efiObjectsFor(std::get<std::vector<EfiRequest>>(requests));
  if (auto* message = std::get_if<std::string>(&objects)) {
    std::cerr << "tarvex: " << path << ": " << *message << '\n';
    return 1;
  }
  const auto& list = std::get<std::vector<std::shared_ptr<efiObject>>>(objects);
  const auto hex = efiObject::stringWithArray(list);
  if (!hex) std::cerr << "tarvex: " << path << ": " << unbuildable(list) << '\n';
  if (options.json)
    printJson(std::cout, {{"efi", {{"deviceProperties", hex ? nlohmann::json(*hex) : nlohmann::json(nullptr)}}}});
  else if (hex)
    std::cout << *hex << '\n';
  return hex ? 0 : 1;
}

int runDecode(const std::string& argument, const GlobalOptions& options) {
  // The argument is a file when one of that name exists, otherwise the hexadecimal text itself.
  std::error_code ec;
  const auto hex = std::filesystem::is_regular_file(argument, ec) ? fileText(argument) : argument;
  if (!hex) {
    std::cerr << "tarvex: cannot read " << argument << '\n';
    return 2;
  }
  const tvx::efi::DecodeResult result = efiObject::decodeString(*hex);
  if (!result.ok()) {
    std::cerr << "tarvex: not a device-properties string: " << result.error->message() << '\n';
    return 1;
  }
  if (options.json)
    printJson(std::cout, {{"efi", {{"devices", efiDevicesJson(result.devices)}}}});
  else
    printEfiDevices(std::cout, result.devices);
  return 0;
}

}  // namespace

Command addEfiCommand(CLI::App& app, const GlobalOptions& options) {
  CLI::App* efi = app.add_subcommand("efi", "EFI device-properties strings");
  efi->require_subcommand(1);
  auto build = efi->add_subcommand("build", "Build the device-properties string for the devices listed in FILE");
  auto buildFile = std::make_shared<std::string>();
  build->add_option("file", *buildFile, "JSON list of devices (by vendor and device ID or PCI address) and properties")
      ->type_name("FILE")
      ->required();
  auto decode = efi->add_subcommand("decode", "Print the devices and properties of a device-properties string");
  auto decodeArgument = std::make_shared<std::string>();
  decode->add_option("string", *decodeArgument, "The hexadecimal string, or a file holding it")
      ->type_name("HEX|FILE")
      ->required();
  return Command{efi, [&options, build, buildFile, decodeArgument] {
                   return build->parsed() ? runBuild(*buildFile, options) : runDecode(*decodeArgument, options);
                 }};
}

}  // namespace tarvex_cli
