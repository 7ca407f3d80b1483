// SPDX-License-Identifier: MIT
// What the fuzz targets share: stopping with a message when an invariant of the code under test
// breaks, so that libFuzzer keeps the input as a crash even where no sanitizer would complain.
#pragma once

#include <cstdio>
#include <cstdlib>

namespace tvx::fuzzing {

inline void require(bool holds, const char* invariant) {
  if (holds) return;
  std::fprintf(stderr, "invariant broken: %s\n", invariant);
  std::abort();
}

}  // namespace tvx::fuzzing
