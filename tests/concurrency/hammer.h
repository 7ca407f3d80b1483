// SPDX-License-Identifier: MIT
// Runs one piece of work on many threads at once, all released together, so that ThreadSanitizer
// sees the library's shared state (load-time tables, the active source, the registry's handle
// table, the facade's once-only instance) touched from every side at the same moment.
#pragma once

#include <functional>
#include <latch>
#include <thread>
#include <vector>

namespace tvx::testing {

inline constexpr int kHammerThreads = 8;

// Calls work(thread index, round) `rounds` times on each of `threads` threads.
inline void hammer(const std::function<void(int, int)>& work, int rounds = 200, int threads = kHammerThreads) {
  std::latch start(threads);
  std::vector<std::jthread> pool;
  pool.reserve(threads);
  for (int t = 0; t < threads; ++t) {
    pool.emplace_back([&, t] {
      start.arrive_and_wait();
      for (int r = 0; r < rounds; ++r) work(t, r);
    });
  }
}

}  // namespace tvx::testing
