// SPDX-License-Identifier: MIT
// Reading System Information's display texts back into numbers. Its values are formatted for the
// user's locale, so one report writes "2,26 GHz" and another "2.26 GHz", and a grouped count may
// hold a blank, a no-break space or a narrow no-break space. A comma or point is a decimal mark
// unless it is followed by exactly three digits (a thousands group, "1,600 MHz"); where both
// occur, the last one is the decimal mark. The report rounds to two decimals at most, so no clock
// or size it prints is misread by that rule.
#include <algorithm>
#include <cmath>
#include <limits>

#include "foundation/text_scan.h"
#include "os/snapshot/profiler_report.h"

namespace tvx::os::snapshot {

namespace {

// The blanks a locale writes between digit groups or before a unit, as UTF-8.
constexpr std::array<std::string_view, 4> kGroupBlanks = {" ", "\u00A0", "\u202F", "\u2009"};

// The length of the blank the text starts with, 0 for none.
size_t blankAt(std::string_view text) {
  for (std::string_view blank : kGroupBlanks)
    if (text.starts_with(blank)) return blank.size();
  return 0;
}

std::string_view trimBlanks(std::string_view text) {
  for (bool moved = true; moved;) {
    moved = false;
    text = trim(text, kBlanksAndLineEnds);
    if (const size_t n = blankAt(text); n > 0) {
      text.remove_prefix(n);
      moved = true;
    }
    for (std::string_view blank : kGroupBlanks)
      if (text.ends_with(blank)) {
        text.remove_suffix(blank.size());
        moved = true;
      }
  }
  return text;
}

struct DisplayNumber {
  double value = 0;
  bool whole = true;      // no decimal mark was read
  std::string_view unit;  // what follows the number, blanks trimmed
};

// The number the text begins with, in any of the locales' forms, and the unit after it.
std::optional<DisplayNumber> displayNumber(std::string_view text) {
  text = trimBlanks(text);
  std::string digits;  // the number in the "C" form
  size_t pos = 0;
  if (pos < text.size() && (text[pos] == '-' || text[pos] == '+')) digits.push_back(text[pos++]);
  size_t lastMark = std::string_view::npos;  // where digits has the decimal mark candidate
  bool any = false;
  while (pos < text.size()) {
    const char c = text[pos];
    if (isDecimalDigit(c)) {
      digits.push_back(c);
      any = true;
      ++pos;
      continue;
    }
    // A group blank between digits: "463 117", "463\u00A0117".
    if (const size_t n = blankAt(text.substr(pos));
        n > 0 && any && pos + n < text.size() && isDecimalDigit(text[pos + n])) {
      pos += n;
      continue;
    }
    if ((c == ',' || c == '.' || c == '\'') && any && pos + 1 < text.size() && isDecimalDigit(text[pos + 1])) {
      if (c != '\'') {
        lastMark = digits.size();
        digits.push_back('.');
      }
      ++pos;
      continue;
    }
    break;
  }
  if (!any) return std::nullopt;
  DisplayNumber number;
  // Every mark but the last is a group; the last is one too when three digits end the number
  // after it and another mark came before, or it is the only mark with three digits after it.
  std::string plain;
  for (size_t i = 0; i < digits.size(); ++i)
    if (digits[i] != '.' || i == lastMark) plain.push_back(digits[i]);
  if (lastMark != std::string_view::npos) {
    const size_t markAt = plain.find('.');
    const size_t after = plain.size() - markAt - 1;
    if (after == 3) {
      plain.erase(markAt, 1);
    } else {
      number.whole = false;
    }
  }
  if (plain.starts_with('+')) plain.erase(0, 1);
  const auto value = wholeDouble(plain);
  if (!value || !std::isfinite(*value)) return std::nullopt;
  number.value = *value;
  number.unit = trimBlanks(text.substr(pos));
  return number;
}

std::optional<int64_t> rounded(double value) {
  const double r = std::round(value);
  if (!(r > -9.2e18 && r < 9.2e18)) return std::nullopt;
  return static_cast<int64_t>(r);
}

struct Unit {
  std::string_view name;
  double factor;
};

std::optional<Shown> withUnit(std::string_view text, std::initializer_list<Unit> units) {
  auto number = displayNumber(text);
  if (!number) return std::nullopt;
  for (const Unit& unit : units) {
    if (number->unit != unit.name) continue;
    auto value = rounded(number->value * unit.factor);
    if (!value) return std::nullopt;
    return Shown{*value, std::string(trimBlanks(text))};
  }
  return std::nullopt;
}

}  // namespace

std::optional<Shown> displaySize(std::string_view text) {
  constexpr double kKiB = 1024.0, kMiB = kKiB * 1024, kGiB = kMiB * 1024, kTiB = kGiB * 1024;
  return withUnit(text, {{"bytes", 1},
                         {"Bytes", 1},
                         {"octets", 1},
                         {"B", 1},
                         {"KB", kKiB},
                         {"kB", kKiB},
                         {"Ko", kKiB},
                         {"MB", kMiB},
                         {"Mo", kMiB},
                         {"GB", kGiB},
                         {"Go", kGiB},
                         {"TB", kTiB},
                         {"To", kTiB}});
}

std::optional<Shown> displaySpeed(std::string_view text) {
  return withUnit(text, {{"Hz", 1}, {"kHz", 1e3}, {"MHz", 1e6}, {"GHz", 1e9}});
}

std::optional<Shown> displayPercent(std::string_view text) {
  auto number = displayNumber(text);
  if (!number || number->unit != "%") return std::nullopt;
  auto value = rounded(number->value);
  if (!value) return std::nullopt;
  return Shown{*value, std::string(trimBlanks(text))};
}

std::optional<Shown> displayCount(std::string_view text) {
  auto number = displayNumber(text);
  if (!number || !number->whole) return std::nullopt;
  auto value = rounded(number->value);
  if (!value) return std::nullopt;
  return Shown{*value, std::string(trimBlanks(text))};
}

Result<ProcessorCounts> processorCounts(std::string_view text, std::vector<Refusal>& warnings) {
  const std::string_view shown = trimBlanks(text);
  ProcessorCounts counts;
  counts.text = std::string(shown);
  if (auto plain = wholeNumber<int64_t>(shown); plain && *plain > 0) {
    counts.total = *plain;
    return counts;
  }
  if (!shown.starts_with("proc ")) return Refusal{"number_processors \"" + counts.text + "\" is no count of cores"};
  const auto fields = split(shown.substr(5), ":");
  std::vector<int64_t> numbers;
  for (std::string_view field : fields) {
    auto n = wholeNumber<int64_t>(field);
    if (!n || *n < 0) return Refusal{"number_processors \"" + counts.text + "\" has a field that is no count"};
    numbers.push_back(*n);
  }
  if (numbers.empty() || numbers.front() <= 0 || numbers.size() > 4)
    return Refusal{"number_processors \"" + counts.text + "\" is no count of cores"};
  counts.total = numbers.front();
  counts.kinds.assign(numbers.begin() + 1, numbers.end());
  counts.fastestFirst = numbers.size() == 3;
  int64_t sum = 0;
  for (int64_t n : counts.kinds) sum += n;
  if (!counts.kinds.empty() && sum != counts.total) {
    warnings.emplace_back("number_processors \"" + counts.text + "\": the kinds of core add up to " +
                          std::to_string(sum) + ", not " + std::to_string(counts.total) +
                          "; the cores are not split into kinds");
    counts.kinds.clear();
    counts.fastestFirst = false;
  }
  // A kind the machine has none of says nothing about its cores.
  if (!counts.kinds.empty() && counts.kinds.back() == 0 && numbers.size() == 4) counts.kinds.pop_back();
  return counts;
}

std::optional<std::array<uint8_t, 6>> macAddress(std::string_view text) {
  text = trimBlanks(text);
  if (text.size() != 17) return std::nullopt;
  std::array<uint8_t, 6> bytes{};
  for (size_t i = 0; i < bytes.size(); ++i) {
    const size_t at = i * 3;
    if (i > 0 && text[at - 1] != ':' && text[at - 1] != '-') return std::nullopt;
    auto byte = hexByte(text[at], text[at + 1]);
    if (!byte) return std::nullopt;
    bytes[i] = *byte;
  }
  return bytes;
}

std::string untokened(std::string_view text) {
  static constexpr std::array<std::string_view, 8> kPrefixes = {"sppci_vendor_", "spdisplays_",     "sppci_",
                                                                "spairport_",    "sppower_",        "spethernet_",
                                                                "spnetwork_",    "activation_lock_"};
  if (text.find(' ') == std::string_view::npos)
    for (std::string_view prefix : kPrefixes)
      if (text.size() > prefix.size() && text.starts_with(prefix)) return std::string(text.substr(prefix.size()));
  return std::string(text);
}

std::optional<bool> displayBoolean(std::string_view text) {
  std::string word = untokened(trimBlanks(text));
  std::transform(word.begin(), word.end(), word.begin(), [](unsigned char c) { return std::tolower(c); });
  for (std::string_view yes : {"true", "yes", "enabled", "on"})
    if (word == yes) return true;
  for (std::string_view no : {"false", "no", "disabled", "off"})
    if (word == no) return false;
  return std::nullopt;
}

}  // namespace tvx::os::snapshot
