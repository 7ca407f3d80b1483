// Names a parameterised test by its row: every table row carries a `name` member, so that a
// failure says which case broke.
#pragma once

#include <gtest/gtest.h>

#include <string>

namespace tvx::testing {

struct RowName {
  template <class Row>
  std::string operator()(const ::testing::TestParamInfo<Row>& row) const {
    return std::string(row.param.name);
  }
};

}  // namespace tvx::testing
