// SPDX-License-Identifier: MIT
// Checked reading of property lists with libplist, and the helpers over its nodes.
#include "plist/plist_reader.h"

#include <cmath>
#include <limits>

#include "plist/plist_checks.h"

namespace tvx::plist {

namespace {

// Seconds between 1970-01-01 and the plist epoch, 2001-01-01.
constexpr double kPlistEpoch = 978307200.0;

}  // namespace

bool isBinaryPlist(std::string_view bytes) {
  return bytes.size() <= std::numeric_limits<uint32_t>::max() &&
         plist_is_binary(bytes.data(), static_cast<uint32_t>(bytes.size())) != 0;
}

Result<PlistPtr> readPlist(std::string_view bytes, uint64_t* budget) {
  if (bytes.size() > std::numeric_limits<uint32_t>::max()) return Refusal{"too large for a property list"};
  auto length = static_cast<uint32_t>(bytes.size());
  const bool binary = isBinaryPlist(bytes);
  uint64_t own = plistExpansionBudget(bytes.size());
  if (auto checked = binary ? checkBinaryPlist(bytes, budget ? *budget : own) : checkXmlPlist(bytes); !checked.ok())
    return std::move(checked).refusal();

  plist_t raw = nullptr;
  if (binary)
    plist_from_bin(bytes.data(), length, &raw);
  else
    plist_from_xml(bytes.data(), length, &raw);
  PlistPtr top(raw);
  if (!top) return Refusal{binary ? "not a readable binary property list" : "not a readable XML property list"};
  return top;
}

std::vector<plist_t> plistArrayItems(plist_t array) {
  std::vector<plist_t> nodes;
  nodes.reserve(plist_array_get_size(array));
  plist_array_iter iter = nullptr;
  plist_array_new_iter(array, &iter);
  for (plist_t item = nullptr;;) {
    plist_array_next_item(array, iter, &item);
    if (!item) break;
    nodes.push_back(item);
  }
  std::free(iter);
  return nodes;
}

std::optional<std::string> stringOf(plist_t node) {
  if (!node || plist_get_node_type(node) != PLIST_STRING) return std::nullopt;
  uint64_t length = 0;
  const char* s = plist_get_string_ptr(node, &length);
  return std::string(s ? s : "", static_cast<size_t>(length));
}

Date dateOf(plist_t node) {
  int32_t sec = 0, usec = 0;
  plist_get_date_val(node, &sec, &usec);
  return Date{kPlistEpoch + sec + usec / 1e6};
}

plist_t newDate(const Date& date) {
  const double since = date.secondsSince1970 - kPlistEpoch;
  const double whole = std::floor(since);
  return plist_new_date(static_cast<int32_t>(whole), static_cast<int32_t>((since - whole) * 1e6));
}

}  // namespace tvx::plist
