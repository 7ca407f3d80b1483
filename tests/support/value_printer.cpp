// SPDX-License-Identifier: MIT
#include "support/value_printer.h"

#include <gtest/gtest.h>

#include <string_view>

#include "efi/text_encodings.h"

namespace tvx {

namespace {

std::string_view kindName(Number::Kind kind) {
  switch (kind) {
    case Number::Kind::SInt8:
      return "sint8";
    case Number::Kind::SInt16:
      return "sint16";
    case Number::Kind::SInt32:
      return "sint32";
    case Number::Kind::SInt64:
      return "sint64";
    case Number::Kind::UInt8:
      return "uint8";
    case Number::Kind::UInt16:
      return "uint16";
    case Number::Kind::UInt32:
      return "uint32";
    case Number::Kind::UInt64:
      return "uint64";
    case Number::Kind::Float32:
      return "float32";
    case Number::Kind::Float64:
      return "float64";
  }
  return "number";
}

}  // namespace

void PrintTo(const Number& number, std::ostream* out) {
  *out << kindName(number.kind()) << '(';
  if (number.isFloating()) {
    *out << ::testing::PrintToString(number.doubleValue());
  } else if (number.kind() == Number::Kind::UInt64) {
    *out << number.uint64Value();
  } else {
    *out << number.int64Value();
  }
  *out << ')';
}

void PrintTo(const Data& data, std::ostream* out) { *out << '<' << efi::hexFromBytes(data.bytes) << '>'; }

void PrintTo(const Date& date, std::ostream* out) {
  *out << "date(" << ::testing::PrintToString(date.secondsSince1970) << ')';
}

void PrintTo(const Value& value, std::ostream* out) {
  if (const bool* b = value.asBool()) {
    *out << (*b ? "true" : "false");
  } else if (const Number* n = value.asNumber()) {
    PrintTo(*n, out);
  } else if (const std::string* s = value.asString()) {
    *out << ::testing::PrintToString(*s);
  } else if (const Data* d = value.asData()) {
    PrintTo(*d, out);
  } else if (const Array* a = value.asArray()) {
    *out << '(';
    for (size_t i = 0; i < a->size(); ++i) {
      if (i > 0) *out << ", ";
      PrintTo((*a)[i], out);
    }
    *out << ')';
  } else if (const Dictionary* dict = value.asDictionary()) {
    *out << '{';
    const char* separator = "";
    for (const auto& [key, member] : *dict) {
      *out << separator << ::testing::PrintToString(key) << " = ";
      PrintTo(member, out);
      separator = ", ";
    }
    *out << '}';
  } else if (const Date* date = value.asDate()) {
    PrintTo(*date, out);
  } else if (const ObjectRef* object = value.asObject()) {
    *out << "object(" << object->get() << ')';
  }
}

}  // namespace tvx
