// SPDX-License-Identifier: MIT
// Names a parameterised test by its row: every table row carries a `name` member, so that a
// failure says which case broke. A file whose rows do so says `using tvx::testing::PrintTo;` in
// the namespace of its rows; gtest then shows a failing row ("where GetParam() = ...") by its
// name rather than by a dump of its bytes.
#pragma once

#include <gtest/gtest.h>

#include <concepts>
#include <ostream>
#include <string>
#include <string_view>

namespace tvx::testing {

template <class Row>
concept NamedRow = requires(const Row& row) {
  { row.name } -> std::convertible_to<std::string_view>;
};

struct RowName {
  template <NamedRow Row>
  std::string operator()(const ::testing::TestParamInfo<Row>& row) const {
    return std::string(row.param.name);
  }
};

// Found by argument-dependent lookup through the using-declaration beside the rows. It wins over
// gtest's own PrintTo for any type because the two differ only in this one's constraint, which is
// why the constraint is a requires-clause and not part of the template parameter.
template <class Row>
requires NamedRow<Row>
void PrintTo(const Row& row, std::ostream* out) { *out << std::string_view(row.name); }

}  // namespace tvx::testing
