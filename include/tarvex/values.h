// SPDX-License-Identifier: MIT
// The value types every part of Tarvex speaks: numbers that remember their kind, data bytes,
// arrays, dictionaries, dates, shared library objects and the error object. They stand in for the
// platform's Foundation types; registry property values, report fields and error user-info entries
// are all made of them.
//
// Immutable values (strings, numbers, data, dates) are plain values; "may be absent" is
// std::optional. Library objects (reports, PCI records, errors) are shared with std::shared_ptr.
#pragma once

#include <tarvex/export.h>

#include <compare>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

namespace tvx {

// A boxed integer or floating value. It keeps the kind it was made with, because some consumers
// (the EFI device-properties layout) take their byte width from it.
class TARVEX_API Number {
 public:
  enum class Kind : uint8_t { SInt8, SInt16, SInt32, SInt64, UInt8, UInt16, UInt32, UInt64, Float32, Float64 };

  static Number sint8(int8_t v) { return Number(Kind::SInt8, static_cast<int64_t>(v)); }
  static Number sint16(int16_t v) { return Number(Kind::SInt16, static_cast<int64_t>(v)); }
  static Number sint32(int32_t v) { return Number(Kind::SInt32, static_cast<int64_t>(v)); }
  static Number sint64(int64_t v) { return Number(Kind::SInt64, v); }
  static Number uint8(uint8_t v) { return Number(Kind::UInt8, static_cast<int64_t>(v)); }
  static Number uint16(uint16_t v) { return Number(Kind::UInt16, static_cast<int64_t>(v)); }
  static Number uint32(uint32_t v) { return Number(Kind::UInt32, static_cast<int64_t>(v)); }
  static Number uint64(uint64_t v) { return Number(Kind::UInt64, static_cast<int64_t>(v)); }
  static Number float32(float v) { return Number(Kind::Float32, static_cast<double>(v)); }
  static Number float64(double v) { return Number(Kind::Float64, v); }

  Kind kind() const { return kind_; }
  bool isFloating() const { return kind_ == Kind::Float32 || kind_ == Kind::Float64; }

  // The value as a signed 64-bit integer: floating values are cut toward zero (saturating),
  // unsigned 64-bit values above INT64_MAX wrap to their two's-complement reading.
  int64_t int64Value() const;
  // The value as an unsigned 64-bit integer (two's complement of negative values).
  uint64_t uint64Value() const { return static_cast<uint64_t>(int64Value()); }
  // The value as a double; an unsigned 64-bit value reads as the unsigned number.
  double doubleValue() const;

  // Numbers compare by numeric value, whatever their kinds: 0x8086 as an 8-byte integer equals
  // 0x8086 as a 4-byte one. Integers compare exactly, a floating value against an integer by value.
  friend TARVEX_API bool operator==(const Number& a, const Number& b);
  friend TARVEX_API std::partial_ordering operator<=>(const Number& a, const Number& b);

 private:
  Number(Kind kind, int64_t v) : kind_(kind), bits_(v) {}
  Number(Kind kind, double v) : kind_(kind), bits_(v) {}

  Kind kind_;
  std::variant<int64_t, double> bits_;
};

// Hashes a number consistently with its comparison by value: numbers that compare equal, of
// whatever kinds, hash alike (the hash goes through the double reading, which equal numbers share).
struct NumberHash {
  size_t operator()(const Number& n) const noexcept { return std::hash<double>{}(n.doubleValue()); }
};

// An absent number reads as 0.
inline int64_t int64Of(const std::optional<Number>& n) { return n ? n->int64Value() : 0; }
inline double doubleOf(const std::optional<Number>& n) { return n ? n->doubleValue() : 0.0; }

// Raw bytes, as the registry stores many identifiers and texts.
struct Data {
  std::vector<uint8_t> bytes;

  Data() = default;
  explicit Data(std::vector<uint8_t> b) : bytes(std::move(b)) {}
  static Data fromText(std::string_view text) { return Data(std::vector<uint8_t>(text.begin(), text.end())); }

  size_t size() const { return bytes.size(); }
  friend bool operator==(const Data&, const Data&) = default;
};

// An instant, as seconds since 1970-01-01T00:00:00Z.
struct Date {
  double secondsSince1970 = 0;
  friend auto operator<=>(const Date&, const Date&) = default;
};

// "2013-06-13T00:00:00+02:00": the instant in local time, to the second, with its UTC offset. The
// time zone is the C library's local one, which follows the TZ variable (and /etc/localtime when
// TZ is unset). Empty when the instant cannot be placed in the calendar.
[[nodiscard]] TARVEX_API std::string iso8601LocalText(Date date);

// Base of the library's shared objects that can sit inside an array or dictionary (a graphics
// record holds a pciDevice; an error's user info holds the underlying error).
class TARVEX_API Object {
 public:
  virtual ~Object() = default;
};
using ObjectRef = std::shared_ptr<const Object>;

class Value;
using Array = std::vector<Value>;
// String-keyed, ordered by key so that printing and comparing are deterministic.
using Dictionary = std::map<std::string, Value, std::less<>>;

// One property value: boolean, number, string, data, array, dictionary, date or shared object.
class Value {
 public:
  using Storage = std::variant<bool, Number, std::string, Data, Array, Dictionary, Date, ObjectRef>;

  Value(bool b) : v_(b) {}
  Value(Number n) : v_(n) {}
  Value(std::string s) : v_(std::move(s)) {}
  Value(const char* s) : v_(std::string(s)) {}
  Value(Data d) : v_(std::move(d)) {}
  Value(Array a) : v_(std::move(a)) {}
  Value(Dictionary d) : v_(std::move(d)) {}
  Value(Date d) : v_(d) {}
  Value(ObjectRef o) : v_(std::move(o)) {}

  const bool* asBool() const { return std::get_if<bool>(&v_); }
  const Number* asNumber() const { return std::get_if<Number>(&v_); }
  const std::string* asString() const { return std::get_if<std::string>(&v_); }
  const Data* asData() const { return std::get_if<Data>(&v_); }
  const Array* asArray() const { return std::get_if<Array>(&v_); }
  const Dictionary* asDictionary() const { return std::get_if<Dictionary>(&v_); }
  const Date* asDate() const { return std::get_if<Date>(&v_); }
  const ObjectRef* asObject() const { return std::get_if<ObjectRef>(&v_); }
  Array* asArray() { return std::get_if<Array>(&v_); }
  Dictionary* asDictionary() { return std::get_if<Dictionary>(&v_); }

  // The shared object as a given library class, or nullptr.
  template <class T>
  std::shared_ptr<const T> objectAs() const {
    const ObjectRef* o = asObject();
    return o ? std::dynamic_pointer_cast<const T>(*o) : nullptr;
  }

  const Storage& storage() const { return v_; }

  // Equal kinds and equal contents; numbers by numeric value, data byte for byte, objects by identity.
  friend bool operator==(const Value& a, const Value& b) { return a.v_ == b.v_; }

 private:
  Storage v_;
};

// Names a kind of property value, as the platform's type identifiers do (TVXHelper::rawValue is
// told by one which kind to read). Every kind has its own identifier; the numbers mean nothing
// beyond that.
using TypeID = uint64_t;
inline constexpr TypeID kBooleanTypeID = 21;
inline constexpr TypeID kNumberTypeID = 22;
inline constexpr TypeID kStringTypeID = 7;
inline constexpr TypeID kDataTypeID = 20;
inline constexpr TypeID kArrayTypeID = 19;
inline constexpr TypeID kDictionaryTypeID = 18;
inline constexpr TypeID kDateTypeID = 42;

// Looks a key up in a dictionary that may be absent; nullptr when either is missing.
inline const Value* lookup(const Dictionary* dict, std::string_view key) {
  if (!dict) return nullptr;
  auto it = dict->find(key);
  return it == dict->end() ? nullptr : &it->second;
}

// The user-info keys of an error object.
inline constexpr const char* NSLocalizedDescriptionKey = "NSLocalizedDescription";
inline constexpr const char* NSLocalizedFailureReasonErrorKey = "NSLocalizedFailureReason";
inline constexpr const char* NSUnderlyingErrorKey = "NSUnderlyingError";

// An error object: domain, code and user info. Made only by the error synthesizers.
class TARVEX_API Error final : public Object {
 public:
  Error(std::string domain, int64_t code, Dictionary userInfo)
      : domain_(std::move(domain)), code_(code), userInfo_(std::move(userInfo)) {}

  const std::string& domain() const { return domain_; }
  int64_t code() const { return code_; }
  const Dictionary& userInfo() const { return userInfo_; }

  // The description and failure reason texts, absent when the user info holds none.
  std::optional<std::string> localizedDescription() const;
  std::optional<std::string> localizedFailureReason() const;
  // The extended error behind this one, or nullptr.
  std::shared_ptr<const Error> underlyingError() const;

 private:
  std::string domain_;
  int64_t code_;
  Dictionary userInfo_;
};
using ErrorRef = std::shared_ptr<const Error>;

// The errors of a report's figures that could not be read, each under its property's name
// ("L3Cache"): a figure keeps the error of its own read beside its fallback value.
using FigureErrors = std::map<std::string, ErrorRef, std::less<>>;

}  // namespace tvx
