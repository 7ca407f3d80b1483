// SPDX-License-Identifier: MIT
// The channels of the library's lines and the per-thread trails of looks.
#include "os/diagnostics.h"

#include <memory>
#include <ostream>
#include <utility>

namespace tvx::os {

namespace {

thread_local LookTrail* innermost = nullptr;

}  // namespace

void LineChannel::setHook(LogHook hook) {
  std::lock_guard lock(mutex_);
  set_.store(static_cast<bool>(hook), std::memory_order_relaxed);
  hook_ = std::move(hook);
}

void LineChannel::say(std::string_view line) {
  if (!wanted()) return;
  std::lock_guard lock(mutex_);
  if (hook_) hook_(line);
}

LineChannel& logChannel() {
  static LineChannel& channel = *new LineChannel;
  return channel;
}

LineChannel& diagnosticChannel() {
  static LineChannel& channel = *new LineChannel;
  return channel;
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

namespace tvx {

void setLogHook(LogHook hook) { os::logChannel().setHook(std::move(hook)); }

void setDiagnosticHook(LogHook hook) { os::diagnosticChannel().setHook(std::move(hook)); }

void setStandardOutput(std::ostream* stream) {
  if (!stream) return setLogHook(nullptr);
  setLogHook([stream](std::string_view line) {
    std::string whole(line);
    whole += '\n';
    *stream << whole;
    stream->flush();
  });
}

}  // namespace tvx
