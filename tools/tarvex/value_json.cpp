#include "value_json.h"

#include <sstream>

namespace tarvex_cli {

nlohmann::json numberJson(const std::optional<tvx::Number>& number) {
  if (!number) return nullptr;
  if (number->isFloating()) return number->doubleValue();
  if (number->kind() == tvx::Number::Kind::UInt64) return number->uint64Value();
  return number->int64Value();
}

nlohmann::json textJson(const std::optional<std::string>& text) {
  if (!text) return nullptr;
  return *text;
}

std::string figureText(const std::optional<tvx::Number>& number, std::string_view unit) {
  if (!number || !number->isFloating()) return "-";
  std::ostringstream out;
  out << number->doubleValue();
  if (!unit.empty()) out << ' ' << unit;
  return out.str();
}

}  // namespace tarvex_cli
