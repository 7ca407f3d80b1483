// SPDX-License-Identifier: MIT
// Installs a source whose kernel values come from an in-memory table, for the length of a test.
// The table can be filled (and made to fail) after installation; the source can take further
// providers, such as VM statistics.
#pragma once

#include <memory>

#include "os/kernel_values.h"
#include "os/source.h"
#include "support/scoped_source.h"

namespace tvx::testing {

class ScopedKernelValues {
 public:
  ScopedKernelValues() : table_(std::make_shared<os::KernelValueTable>()), guard_(sourceWith(table_)) {}

  os::KernelValueTable& table() { return *table_; }
  os::Source& source() { return guard_.source(); }

 private:
  static std::shared_ptr<os::Source> sourceWith(std::shared_ptr<os::KernelValueTable> table) {
    auto source = std::make_shared<os::Source>();
    source->kernelValues = std::move(table);
    return source;
  }

  std::shared_ptr<os::KernelValueTable> table_;
  ScopedSource guard_;
};

}  // namespace tvx::testing
