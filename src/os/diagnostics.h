// SPDX-License-Identifier: MIT
// The library's side of <tarvex/standard_output.h>: the channels its lines go through (the log
// lines of the MAC address query, the diagnostic lines of missing figures), and the trail of looks
// a query leaves (each file or entry looked for that gave nothing), said only when the query's
// answer is missing in the end, so that a fallback that found its figure stays silent.
#pragma once

#include <tarvex/standard_output.h>

#include <atomic>
#include <mutex>
#include <string>
#include <string_view>
#include <vector>

namespace tvx::os {

// Lines to a host's hook, each whole, one caller at a time, so lines of concurrent callers never
// tear (their order is theirs); dropped while no hook is set.
class LineChannel {
 public:
  void setHook(LogHook hook);
  // Whether a hook is set: without one, no line need be made.
  [[nodiscard]] bool wanted() const { return set_.load(std::memory_order_relaxed); }
  void say(std::string_view line);

 private:
  std::mutex mutex_;
  LogHook hook_;
  std::atomic<bool> set_{false};
};

// The log hook's channel and the diagnostic hook's, made on first use and never destroyed: a
// host's global destructor may still query.
LineChannel& logChannel();
LineChannel& diagnosticChannel();

// Hands `line`, without a line feed, to the log hook.
inline void logLine(std::string_view line) { logChannel().say(line); }

// Whether diagnostic lines are asked for, and one of them.
[[nodiscard]] inline bool diagnosing() { return diagnosticChannel().wanted(); }
inline void diagnose(std::string_view line) { diagnosticChannel().say(line); }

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
