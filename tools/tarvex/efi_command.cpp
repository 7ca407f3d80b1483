// `tarvex efi decode HEX|FILE`: reads a device-properties string back and prints each device's
// path and properties, or where the string is malformed (exit 1).
#include <tarvex/efi.h>

#include <filesystem>
#include <fstream>
#include <iostream>
#include <sstream>
#include <string>

#include "commands.h"
#include "efi_view.h"

namespace tarvex_cli {

namespace {

// The argument is a file when one of that name exists, otherwise the hexadecimal text itself.
std::optional<std::string> hexArgument(const std::string& argument) {
  std::error_code ec;
  if (!std::filesystem::is_regular_file(argument, ec)) return argument;
  std::ifstream in(argument, std::ios::binary);
  std::ostringstream text;
  text << in.rdbuf();
  if (!in) return std::nullopt;
  return text.str();
}

int runDecode(const std::string& argument, const GlobalOptions& options) {
  const auto hex = hexArgument(argument);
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
  CLI::App* decode = efi->add_subcommand("decode", "Print the devices and properties of a device-properties string");
  auto decodeArgument = std::make_shared<std::string>();
  decode->add_option("string", *decodeArgument, "The hexadecimal string, or a file holding it")
      ->type_name("HEX|FILE")
      ->required();
  return Command{efi, [&options, decode, decodeArgument] {
                   if (decode->parsed()) return runDecode(*decodeArgument, options);
                   return 2;
                 }};
}

}  // namespace tarvex_cli
