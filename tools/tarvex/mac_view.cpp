// The MAC address view: one JSON value, one text line.
#include "mac_view.h"

namespace tarvex_cli {

nlohmann::json macJson(const std::optional<std::string>& address) {
  return {{"macAddress", address ? nlohmann::json(*address) : nlohmann::json(nullptr)}};
}

TextBlock macText(const std::optional<std::string>& address) {
  TextBlock block("Network");
  block.add("MAC address", address.value_or("-"));
  return block;
}

}  // namespace tarvex_cli
