// SPDX-License-Identifier: MIT
// The out-of-line members of the public value types (<tarvex/values.h>): how a Number reads and
// compares across the kinds it can be made with, and the well-known user-info entries of an
// Error. The types are declared in the public header; what needs more than a line lives here.
#include <tarvex/values.h>

#include <cmath>
#include <limits>

namespace tvx {

// ---- Number ---------------------------------------------------------------------------------

int64_t Number::int64Value() const {
  if (const auto* i = std::get_if<int64_t>(&bits_)) return *i;
  double d = std::get<double>(bits_);
  if (std::isnan(d)) return 0;
  if (d >= 9223372036854775807.0) return std::numeric_limits<int64_t>::max();
  if (d <= -9223372036854775808.0) return std::numeric_limits<int64_t>::min();
  return static_cast<int64_t>(d);
}

double Number::doubleValue() const {
  if (const auto* d = std::get_if<double>(&bits_)) return *d;
  int64_t i = std::get<int64_t>(bits_);
  if (kind_ == Kind::UInt64) return static_cast<double>(static_cast<uint64_t>(i));
  return static_cast<double>(i);
}

namespace {
// An unsigned 64-bit value above INT64_MAX is stored wrapped; compare it as the large number it is.
bool isLargeUnsigned(const Number& n) { return n.kind() == Number::Kind::UInt64 && n.int64Value() < 0; }
}  // namespace

std::partial_ordering operator<=>(const Number& a, const Number& b) {
  if (a.isFloating() || b.isFloating()) return a.doubleValue() <=> b.doubleValue();
  bool aLarge = isLargeUnsigned(a), bLarge = isLargeUnsigned(b);
  if (aLarge != bLarge) return aLarge ? std::partial_ordering::greater : std::partial_ordering::less;
  if (aLarge) return a.uint64Value() <=> b.uint64Value();
  return a.int64Value() <=> b.int64Value();
}

bool operator==(const Number& a, const Number& b) { return (a <=> b) == std::partial_ordering::equivalent; }

// ---- Error ----------------------------------------------------------------------------------

namespace {
std::optional<std::string> textEntry(const Dictionary& info, std::string_view key) {
  const Value* v = lookup(&info, key);
  if (!v || !v->asString()) return std::nullopt;
  return *v->asString();
}
}  // namespace

std::optional<std::string> Error::localizedDescription() const {
  return textEntry(userInfo_, NSLocalizedDescriptionKey);
}

std::optional<std::string> Error::localizedFailureReason() const {
  return textEntry(userInfo_, NSLocalizedFailureReasonErrorKey);
}

std::shared_ptr<const Error> Error::underlyingError() const {
  const Value* v = lookup(&userInfo_, NSUnderlyingErrorKey);
  return v ? v->objectAs<Error>() : nullptr;
}

}  // namespace tvx
