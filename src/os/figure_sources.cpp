// SPDX-License-Identifier: MIT
// The per-thread log of figure sources and the public call that keeps one around a piece of work.
#include "os/figure_sources.h"

#include <tarvex/snapshot.h>

#include <algorithm>

namespace tvx::os {

namespace {
thread_local FigureSourceLog* innermost = nullptr;
}  // namespace

FigureSourceLog::FigureSourceLog() : outer_(innermost) { innermost = this; }

FigureSourceLog::~FigureSourceLog() { innermost = outer_; }

void noteFigureSource(std::string_view figure, std::string_view source) {
  if (!innermost || source.empty()) return;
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
