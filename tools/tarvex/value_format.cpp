// JSON and text forms of the library's values.
#include "value_format.h"

#include <cstdio>

#include "foundation/local_calendar.h"

namespace tarvex_cli {

namespace {
constexpr const char* kAbsent = "-";
constexpr double kMiBPerGiB = 1024.0;
}  // namespace

nlohmann::json dateJson(const std::optional<tvx::Date>& date) {
  if (!date) return nullptr;
  return tvx::iso8601LocalText(*date);
}

nlohmann::json valueJson(const tvx::Value& value) {
  struct Visit {
    nlohmann::json operator()(bool b) const { return b; }
    nlohmann::json operator()(const tvx::Number& n) const { return numberJson(n); }
    nlohmann::json operator()(const std::string& s) const { return s; }
    nlohmann::json operator()(const tvx::Data& d) const {
      std::string hex;
      char pair[3];
      for (uint8_t byte : d.bytes) {
        std::snprintf(pair, sizeof pair, "%02x", byte);
        hex += pair;
      }
      return hex;
    }
    nlohmann::json operator()(const tvx::Array& a) const {
      nlohmann::json out = nlohmann::json::array();
      for (const auto& v : a) out.push_back(valueJson(v));
      return out;
    }
    nlohmann::json operator()(const tvx::Dictionary& d) const {
      nlohmann::json out = nlohmann::json::object();
      for (const auto& [key, v] : d) out[key] = valueJson(v);
      return out;
    }
    nlohmann::json operator()(const tvx::Date& d) const { return dateJson(d); }
    nlohmann::json operator()(const tvx::ObjectRef&) const { return nullptr; }
  };
  return std::visit(Visit{}, value.storage());
}

std::optional<std::string> withoutTrailingNul(const std::optional<std::string>& text) {
  if (!text) return std::nullopt;
  return text->substr(0, text->find_last_not_of('\0') + 1);
}

std::string textOf(const std::optional<std::string>& text) { return withoutTrailingNul(text).value_or(kAbsent); }

std::string numberText(const std::optional<tvx::Number>& number, int decimals, std::string_view unit) {
  if (!number) return kAbsent;
  std::string text;
  if (number->isFloating()) {
    char buffer[64];
    std::snprintf(buffer, sizeof buffer, "%.*f", decimals, number->doubleValue());
    text = buffer;
  } else {
    text = numberJson(number).dump();
  }
  if (!unit.empty()) text += ' ' + std::string(unit);
  return text;
}

std::string gibText(const std::optional<tvx::Number>& gib) {
  if (!gib || gib->doubleValue() < 0) return kAbsent;
  if (gib->doubleValue() < 1.0) return mibText(tvx::Number::float64(gib->doubleValue() * kMiBPerGiB));
  return numberText(tvx::Number::float64(gib->doubleValue()), 2, "GiB");
}

std::string mibText(const std::optional<tvx::Number>& mib) {
  if (!mib || mib->doubleValue() < 0) return kAbsent;
  if (mib->doubleValue() >= kMiBPerGiB) return gibText(tvx::Number::float64(mib->doubleValue() / kMiBPerGiB));
  return numberText(tvx::Number::float64(mib->doubleValue()), 0, "MiB");
}

std::string dayText(const std::optional<tvx::Date>& date) {
  const std::string text = date ? tvx::iso8601LocalText(*date) : std::string();
  return text.empty() ? kAbsent : text.substr(0, text.find('T'));
}

std::string yesNo(bool value) { return value ? "yes" : "no"; }

nlohmann::json versionJson(TarvexDeviceVersion version) {
  return {{"major", version.major}, {"minor", version.minor}};
}

std::string versionText(TarvexDeviceVersion version) {
  return std::to_string(version.major) + ", " + std::to_string(version.minor);
}

}  // namespace tarvex_cli
