// SPDX-License-Identifier: MIT
// Installs a source (a fixture, a snapshot, a builder's registry) as the active one for the
// lifetime of the guard, and puts the previous one back afterwards.
#pragma once

#include <memory>

#include "os/source.h"

namespace tvx::testing {

class ScopedSource {
 public:
  explicit ScopedSource(std::shared_ptr<os::Source> source);
  ~ScopedSource();
  ScopedSource(const ScopedSource&) = delete;
  ScopedSource& operator=(const ScopedSource&) = delete;

  os::Source& source() { return *installed_; }

 private:
  std::shared_ptr<os::Source> previous_;
  std::shared_ptr<os::Source> installed_;
};

}  // namespace tvx::testing
