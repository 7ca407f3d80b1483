// SPDX-License-Identifier: MIT
// The table of injected faults, and the clock a test may fix. Checked on every stand-in call, so
// the common case (no fault at all) is one relaxed atomic load.
#include "os/fault_injection.h"

#include <array>
#include <atomic>
#include <chrono>
#include <mutex>

namespace tvx::os::faults {

namespace {

struct Fault {
  bool armed = false;
  int32_t status = 0;
  int skip = 0;
  int times = 0;  // -1: for good
};

constexpr size_t kCalls = static_cast<size_t>(Call::DictionaryCreate) + 1;
std::mutex mutex;
std::array<Fault, kCalls> table;
std::atomic<int> armedCount{0};
std::optional<Date> fixedInstant;  // guarded by `mutex`

}  // namespace

void inject(Call call, int32_t status, int skip, int times) {
  std::lock_guard lock(mutex);
  Fault& f = table[static_cast<size_t>(call)];
  if (!f.armed) armedCount.fetch_add(1, std::memory_order_relaxed);
  f = Fault{true, status, skip, times};
}

void clear(Call call) {
  std::lock_guard lock(mutex);
  Fault& f = table[static_cast<size_t>(call)];
  if (f.armed) armedCount.fetch_sub(1, std::memory_order_relaxed);
  f = Fault{};
}

void clearAll() {
  std::lock_guard lock(mutex);
  table.fill(Fault{});
  armedCount.store(0, std::memory_order_relaxed);
  fixedInstant.reset();
}

void fixClock(Date instant) {
  std::lock_guard lock(mutex);
  fixedInstant = instant;
}

void clearClock() {
  std::lock_guard lock(mutex);
  fixedInstant.reset();
}

Date now() {
  {
    std::lock_guard lock(mutex);
    if (fixedInstant) return *fixedInstant;
  }
  using namespace std::chrono;
  return Date{duration<double>(system_clock::now().time_since_epoch()).count()};
}

bool armed(Call call) {
  std::lock_guard lock(mutex);
  return table[static_cast<size_t>(call)].armed;
}

std::optional<int32_t> check(Call call) {
  if (armedCount.load(std::memory_order_relaxed) == 0) return std::nullopt;
  std::lock_guard lock(mutex);
  Fault& f = table[static_cast<size_t>(call)];
  if (!f.armed) return std::nullopt;
  if (f.skip > 0) {
    --f.skip;
    return std::nullopt;
  }
  int32_t status = f.status;
  if (f.times > 0 && --f.times == 0) {
    f = Fault{};
    armedCount.fetch_sub(1, std::memory_order_relaxed);
  }
  return status;
}

}  // namespace tvx::os::faults
