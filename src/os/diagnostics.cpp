// SPDX-License-Identifier: MIT
// The diagnostic sink and the per-thread trails of looks.
#include "os/diagnostics.h"

#include <tarvex/diagnostics.h>

#include <atomic>
#include <memory>
#include <mutex>
#include <utility>

namespace tvx::os {

namespace {

// Made on first use and never destroyed, so that a host's global destructor may still query.
struct Sink {
  std::mutex mutex;
  DiagnosticSink sink;
};

Sink& sink() {
  static Sink& shared = *new Sink;
  return shared;
}

constinit std::atomic<bool> sinkSet{false};
thread_local LookTrail* innermost = nullptr;

}  // namespace

bool diagnosing() { return sinkSet.load(std::memory_order_relaxed); }

void diagnose(std::string_view line) {
  if (!diagnosing()) return;
  Sink& shared = sink();
  std::lock_guard lock(shared.mutex);
  if (shared.sink) shared.sink(line);
}

LookTrail::LookTrail() : active_(diagnosing()) {
  if (!active_) return;
  outer_ = innermost;
  innermost = this;
}

LookTrail::~LookTrail() {
  if (!active_) return;
  innermost = outer_;
  if (outer_) outer_->looks_.insert(outer_->looks_.end(), looks_.begin(), looks_.end());
}

std::string LookTrail::text() const {
  std::string text;
  for (const auto& look : looks_) text.append(text.empty() ? "" : "; ").append(look);
  return text;
}

void noteLook(std::string_view what, std::string_view found) {
  if (!innermost) return;
  std::string look(what);
  noteLook(look.append(": ").append(found));
}

void noteLook(std::string look) {
  if (innermost) innermost->looks_.push_back(std::move(look));
}

}  // namespace tvx::os

void tvx::setDiagnosticSink(DiagnosticSink sink) {
  auto& shared = tvx::os::sink();
  std::lock_guard lock(shared.mutex);
  tvx::os::sinkSet.store(static_cast<bool>(sink), std::memory_order_relaxed);
  shared.sink = std::move(sink);
}
