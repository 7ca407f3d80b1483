// SPDX-License-Identifier: MIT
// Sets the process's local time zone (the TZ variable) for the lifetime of the guard and puts the
// previous one back afterwards. POSIX zone texts ("CET-1CEST,M3.5.0,M10.5.0/3") need no zone
// database on the machine.
#pragma once

#include <cstdlib>
#include <ctime>
#include <optional>
#include <string>

namespace tvx::testing {

class ScopedTimeZone {
 public:
  explicit ScopedTimeZone(const char* zone) {
    if (const char* before = std::getenv("TZ")) previous_ = before;
    ::setenv("TZ", zone, 1);
    ::tzset();
  }
  ~ScopedTimeZone() {
    if (previous_)
      ::setenv("TZ", previous_->c_str(), 1);
    else
      ::unsetenv("TZ");
    ::tzset();
  }
  ScopedTimeZone(const ScopedTimeZone&) = delete;
  ScopedTimeZone& operator=(const ScopedTimeZone&) = delete;

 private:
  std::optional<std::string> previous_;
};

// Zones the tests use: one east of UTC with daylight saving time, one west of it, one with a
// half-hour offset.
inline constexpr const char* kBerlinZone = "CET-1CEST,M3.5.0,M10.5.0/3";
inline constexpr const char* kNewYorkZone = "EST5EDT,M3.2.0,M11.1.0";
inline constexpr const char* kIndiaZone = "IST-5:30";

}  // namespace tvx::testing
