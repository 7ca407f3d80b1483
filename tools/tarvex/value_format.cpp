// SPDX-License-Identifier: MIT
// JSON and text forms of the library's values and error objects.
#include "value_format.h"

#include <tarvex/common.h>
#include <tarvex/efi_layout.h>
#include <tarvex/errors.h>
#include <tarvex/registry_view.h>

#include <cstdio>
#include <sstream>

namespace tarvex_cli {

namespace {

constexpr const char* kAbsent = "-";
constexpr double kMiBPerGiB = 1024.0;

bool isStandardKey(const std::string& key) {
  return key == tvx::NSLocalizedDescriptionKey || key == tvx::NSLocalizedFailureReasonErrorKey ||
         key == tvx::NSUnderlyingErrorKey;
}

}  // namespace

namespace {

// The length of the UTF-8 sequence that starts at `at`, or 0 where none does (a stray
// continuation byte, a cut or overlong sequence, a surrogate).
size_t utf8Length(std::string_view text, size_t at) {
  const auto lead = static_cast<unsigned char>(text[at]);
  if (lead < 0x80) return 1;
  size_t length = 0;
  unsigned char low = 0x80, high = 0xBF;  // the second byte's range
  if (lead >= 0xC2 && lead <= 0xDF) {
    length = 2;
  } else if (lead >= 0xE0 && lead <= 0xEF) {
    length = 3;
    if (lead == 0xE0) low = 0xA0;
    if (lead == 0xED) high = 0x9F;
  } else if (lead >= 0xF0 && lead <= 0xF4) {
    length = 4;
    if (lead == 0xF0) low = 0x90;
    if (lead == 0xF4) high = 0x8F;
  } else {
    return 0;
  }
  if (at + length > text.size()) return 0;
  for (size_t i = 1; i < length; ++i) {
    const auto byte = static_cast<unsigned char>(text[at + i]);
    if (byte < (i == 1 ? low : 0x80) || byte > (i == 1 ? high : 0xBF)) return 0;
  }
  return length;
}

uint32_t codePointOf(std::string_view sequence) {
  if (sequence.size() == 1) return static_cast<unsigned char>(sequence[0]);
  uint32_t cp = static_cast<unsigned char>(sequence[0]) & (0x7Fu >> sequence.size());
  for (size_t i = 1; i < sequence.size(); ++i) cp = cp << 6 | (static_cast<unsigned char>(sequence[i]) & 0x3Fu);
  return cp;
}

// The controls that reorder the text a terminal shows (Unicode's bidirectional formatting
// characters): a name holding U+202E would show its end first.
bool isBidiControl(uint32_t cp) {
  return cp == 0x061C || cp == 0x200E || cp == 0x200F || (cp >= 0x202A && cp <= 0x202E) ||
         (cp >= 0x2066 && cp <= 0x2069);
}

}  // namespace

std::string visibleText(std::string_view text, bool keepLineBreaks) {
  std::string out;
  out.reserve(text.size());
  auto escaped = [&](const char* format, uint32_t value) {
    char code[12];
    std::snprintf(code, sizeof code, format, value);
    out += code;
  };
  for (size_t i = 0; i < text.size();) {
    const size_t length = utf8Length(text, i);
    if (length == 0) {
      // A byte that is no UTF-8 (0x9b is CSI to a terminal of 8-bit controls): shown by its value.
      escaped("\\x%02x", static_cast<unsigned char>(text[i++]));
      continue;
    }
    const std::string_view sequence = text.substr(i, length);
    i += length;
    const uint32_t cp = codePointOf(sequence);
    const bool kept = keepLineBreaks && (cp == '\n' || cp == '\t');
    if (!kept && (cp < 0x20 || (cp >= 0x7f && cp <= 0x9f)))
      escaped("\\x%02x", cp);  // C0 and C1 controls, U+0080 to U+009F shown as one character
    else if (isBidiControl(cp))
      escaped("\\u%04x", cp);
    else
      out += sequence;
  }
  return out;
}

std::string jsonText(const nlohmann::json& value, int indent) {
  return value.dump(indent, ' ', false, nlohmann::json::error_handler_t::replace);
}

nlohmann::json numberJson(const std::optional<tvx::Number>& number) {
  if (!number) return nullptr;
  if (number->isFloating()) return number->doubleValue();
  if (number->kind() == tvx::Number::Kind::UInt64) return number->uint64Value();
  return number->int64Value();
}

nlohmann::json textJson(const std::optional<std::string>& text) {
  if (!text) return nullptr;
  return *withoutTrailingNul(text);
}

namespace {

// The reason of a figure that is absent where the library gave no error of its own: the figure is
// not available, named as the document names it.
tvx::ErrorRef notAvailable(const std::string& key) {
  return synthesizeErrorWithObjectAndKey(TarvexErrorComponentNotAvailable, tvx::Value(key), "Component");
}

}  // namespace

void Figures::add(const std::string& key, bool read, nlohmann::json value, const std::function<tvx::ErrorRef()>& why) {
  if (read) {
    doc_[key] = std::move(value);
    return;
  }
  doc_[key] = nullptr;
  const tvx::ErrorRef error = why();
  failures_[key] = errorJson(error ? error : notAvailable(key));
}

void Figures::add(const std::string& key, bool read, nlohmann::json value, const tvx::FigureErrors& failures) {
  add(key, read, std::move(value), [&] {
    const auto failure = failures.find(key);
    return failure == failures.end() ? nullptr : failure->second;
  });
}

void Figures::failInPart(const std::string& key, const tvx::ErrorRef& why) { failures_[key] = errorJson(why); }

nlohmann::json Figures::json() && {
  // Whatever is null says why, so that a reader never meets a null without its reason.
  for (const auto& [key, value] : doc_.items())
    if (value.is_null() && !failures_.contains(key)) failures_[key] = errorJson(notAvailable(key));
  doc_["failures"] = std::move(failures_);
  return std::move(doc_);
}

bool isFigure(const std::optional<tvx::Number>& number) { return number && number->isFloating(); }

nlohmann::json dateJson(const std::optional<tvx::Date>& date) {
  if (!date) return nullptr;
  return tvx::iso8601LocalText(*date);
}

nlohmann::json valueJson(const tvx::Value& value, ValueStyle style) {
  struct Visit {
    const tvx::Value& value;
    ValueStyle style;
    nlohmann::json operator()(bool b) const { return b; }
    nlohmann::json operator()(const tvx::Number& n) const { return numberJson(n); }
    nlohmann::json operator()(const std::string& s) const { return s; }
    nlohmann::json operator()(const tvx::Data& d) const {
      return style == ValueStyle::Registry ? tvx::registryValueText(value) : tvx::efi::hexFromBytes(d.bytes);
    }
    nlohmann::json operator()(const tvx::Array& a) const {
      nlohmann::json out = nlohmann::json::array();
      for (const auto& v : a) out.push_back(valueJson(v, style));
      return out;
    }
    nlohmann::json operator()(const tvx::Dictionary& d) const {
      nlohmann::json out = nlohmann::json::object();
      for (const auto& [key, v] : d) out[key] = valueJson(v, style);
      return out;
    }
    nlohmann::json operator()(const tvx::Date& d) const {
      return style == ValueStyle::Registry ? nlohmann::json(d.secondsSince1970) : dateJson(d);
    }
    nlohmann::json operator()(const tvx::ObjectRef&) const { return nullptr; }
  };
  return std::visit(Visit{value, style}, value.storage());
}

std::string figureText(const std::optional<tvx::Number>& number, std::string_view unit) {
  if (!isFigure(number)) return kAbsent;
  std::ostringstream out;
  out << number->doubleValue();
  if (!unit.empty()) out << ' ' << unit;
  return out.str();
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
    text = jsonText(numberJson(number));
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

nlohmann::json versionJson(TarvexDeviceVersion version) { return {{"major", version.major}, {"minor", version.minor}}; }

std::string versionText(TarvexDeviceVersion version) {
  return std::to_string(version.major) + ", " + std::to_string(version.minor);
}

std::string errorLine(const tvx::ErrorRef& error) {
  if (!error) return "not available";
  const auto code = static_cast<int32_t>(error->code());
  std::string line = TVX_Common::errorToString(code).value_or("Error " + std::to_string(error->code()));
  std::string detail;
  for (const auto& [key, value] : error->userInfo())
    if (!isStandardKey(key))
      detail += (detail.empty() ? "" : ", ") + (value.asString() ? *value.asString() : jsonText(valueJson(value)));
  if (detail.empty())
    if (auto underlying = error->underlyingError()) detail = underlying->localizedDescription().value_or("");
  return detail.empty() ? line : line + ": " + detail;
}

nlohmann::json errorJson(const tvx::ErrorRef& error) {
  if (!error) return nullptr;
  nlohmann::json out = {{"code", error->code()},
                        {"description", textJson(error->localizedDescription())},
                        {"failureReason", textJson(error->localizedFailureReason())}};
  for (const auto& [key, value] : error->userInfo())
    if (!isStandardKey(key)) out[key] = valueJson(value);
  if (auto underlying = error->underlyingError())
    out["underlyingError"] = {{"code", underlying->code()},
                              {"description", textJson(underlying->localizedDescription())}};
  return out;
}

}  // namespace tarvex_cli
