// SPDX-License-Identifier: MIT
// The library's side of <tarvex/diagnostics.h>: lines for the host's sink, and the trail of looks
// a query leaves (each file or entry looked for that gave nothing), said only when the query's
// answer is missing in the end, so that a fallback that found its figure stays silent.
#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace tvx::os {

// Whether a sink is set; without one, no line need be made.
[[nodiscard]] bool diagnosing();
// One line to the sink, if one is set.
void diagnose(std::string_view line);

// While one lives on a thread, the looks noted on that thread are kept in it; a trail inside
// another hands its looks on to the outer one when it ends. Without a sink it keeps nothing.
void noteLook(std::string look);

class LookTrail {
 public:
  LookTrail();
  ~LookTrail();
  LookTrail(const LookTrail&) = delete;
  LookTrail& operator=(const LookTrail&) = delete;

  // "sys/devices/system/cpu/cpu0/cache/index3/level: missing; ...", or empty for no look.
  [[nodiscard]] std::string text() const;
  [[nodiscard]] const std::vector<std::string>& looks() const { return looks_; }

 private:
  friend void noteLook(std::string look);

  bool active_;
  LookTrail* outer_ = nullptr;
  std::vector<std::string> looks_;
};

// What was looked for ("sys/class/dmi/id/product_name", "sysctl.txt") and what was found instead
// ("missing", "unreadable (permission denied)", "another kind (a folder)"), kept in the innermost
// trail of this thread; nothing when there is none.
void noteLook(std::string_view what, std::string_view found);
// A look as LookTrail::looks() gives it, noted again: for answers kept and given once more.
void noteLook(std::string look);

}  // namespace tvx::os
