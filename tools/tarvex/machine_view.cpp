// The machine-identification view: the four queries asked once, shown as a text block or JSON.
#include "machine_view.h"

#include <tarvex/common.h>

namespace tarvex_cli {

namespace {

template <class T>
std::optional<T> answered(bool (*query)(T&, tvx::ErrorRef*)) {
  T value{};
  return query(value, nullptr) ? std::optional(value) : std::nullopt;
}

nlohmann::json jsonOr(const std::optional<std::string>& text) {
  return text ? nlohmann::json(*text) : nlohmann::json(nullptr);
}

std::optional<std::string> familyName(const MachineIdentity& machine) {
  return machine.family ? TVX_Common::familyToString(*machine.family) : std::nullopt;
}

std::optional<std::string> byteOrderName(const MachineIdentity& machine) {
  return machine.byteOrder ? TVX_Common::endiannessToString(*machine.byteOrder) : std::nullopt;
}

}  // namespace

MachineIdentity readMachineIdentity() {
  MachineIdentity machine;
  std::optional<std::string> model;
  if (TVX_Common::deviceModel(model, nullptr)) machine.model = model;
  machine.family = answered(&TVX_Common::deviceFamily);
  machine.version = answered(&TVX_Common::deviceVersion);
  machine.byteOrder = answered(&TVX_Common::deviceEndianness);
  return machine;
}

nlohmann::json machineJson(const MachineIdentity& machine) {
  nlohmann::json version = nullptr;
  if (machine.version) version = {{"major", machine.version->major}, {"minor", machine.version->minor}};
  return {{"modelIdentifier", jsonOr(machine.model)},
          {"family", jsonOr(familyName(machine))},
          {"version", version},
          {"byteOrder", jsonOr(byteOrderName(machine))}};
}

TextBlock machineText(const MachineIdentity& machine) {
  TextBlock block("Machine");
  block.add("Model identifier", machine.model.value_or("-"));
  block.add("Family", familyName(machine).value_or("Unknown"));
  block.add("Version", machine.version ? std::to_string(machine.version->major) + ", " +
                                             std::to_string(machine.version->minor)
                                       : "-");
  block.add("Byte order", byteOrderName(machine).value_or("Unknown"));
  return block;
}

}  // namespace tarvex_cli
