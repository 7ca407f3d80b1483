// SPDX-License-Identifier: MIT
// The per-thread log of figure sources, its diagnostic lines, and the public call that keeps a
// log around a piece of work.
#include "os/figure_sources.h"

#include <tarvex/snapshot.h>

#include <algorithm>
#include <mutex>
#include <set>

#include "os/diagnostics.h"

namespace tvx::os {

namespace {
thread_local FigureSourceLog* innermost = nullptr;
}  // namespace

FigureSourceLog::FigureSourceLog() : outer_(innermost) { innermost = this; }

FigureSourceLog::~FigureSourceLog() { innermost = outer_; }

namespace {

// Each figure's source is said once: a report reads its figures many times.
void sayOnce(std::string_view kind, std::string_view figure, std::string_view source) {
  static std::mutex mutex;
  static std::set<std::string, std::less<>>& said = *new std::set<std::string, std::less<>>;
  std::string line = std::string(kind) + " " + std::string(figure) + ": from " + std::string(source);
  if (source == kSystemProfilerSource) line += " (a displayed figure read back)";
  {
    const std::lock_guard<std::mutex> lock(mutex);
    if (!said.insert(line).second) return;
  }
  diagnose(line);
}

}  // namespace

void noteFigureSource(std::string_view kind, std::string_view figure, std::string_view source) {
  if (source.empty()) return;
  if (diagnosing()) sayOnce(kind, figure, source);
  if (!innermost) return;
  auto& noted = innermost->noted_;
  const auto same = [&](const FigureSource& s) { return s.figure == figure && s.source == source; };
  if (std::none_of(noted.begin(), noted.end(), same)) noted.push_back({std::string(figure), std::string(source)});
}

}  // namespace tvx::os

namespace tvx {

std::vector<FigureSourceNote> traceFigureSources(const std::function<void()>& read) {
  os::FigureSourceLog log;
  if (read) read();
  std::vector<FigureSourceNote> notes;
  notes.reserve(log.noted().size());
  for (const auto& n : log.noted()) notes.push_back({n.figure, n.source});
  return notes;
}

}  // namespace tvx
