// SPDX-License-Identifier: MIT
// How a failing assertion shows the library's values: a number with its kind, data as its bytes
// in hexadecimal, arrays and dictionaries with their members, rather than gtest's dump of the
// object's bytes. gtest chooses a type's printer where it expands an assertion, so every test
// source sees these declarations (tests/CMakeLists.txt includes this header in each).
#pragma once

#include <tarvex/values.h>

#include <ostream>

namespace tvx {

void PrintTo(const Number& number, std::ostream* out);  // sint32(-1104), float64(2.5)
void PrintTo(const Data& data, std::ostream* out);      // <86800000>
void PrintTo(const Date& date, std::ostream* out);      // date(978393600) in seconds since 1970
void PrintTo(const Value& value, std::ostream* out);    // "text", true, (1, "x"), {"k" = <01>}

}  // namespace tvx
