// SPDX-License-Identifier: MIT
#include "support/scoped_source.h"

namespace tvx::testing {

ScopedSource::ScopedSource(std::shared_ptr<os::Source> source)
    : previous_(os::activeSource()), installed_(std::move(source)) {
  os::setActiveSource(installed_);
}

ScopedSource::~ScopedSource() { os::setActiveSource(previous_); }

}  // namespace tvx::testing
