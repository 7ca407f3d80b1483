// SPDX-License-Identifier: MIT
// A field that readers and writers on different threads may use at once: each read answers a
// whole copy of the old or the new value, never a torn one, and that copy stays valid for the
// reader whatever happens to the field afterwards.
#pragma once

#include <mutex>
#include <utility>

namespace tvx {

template <class T>
class AtomicField {
 public:
  AtomicField() = default;
  explicit AtomicField(T value) : value_(std::move(value)) {}
  AtomicField(const AtomicField&) = delete;
  AtomicField& operator=(const AtomicField&) = delete;

  T load() const {
    std::lock_guard lock(mutex_);
    return value_;
  }

  void store(T value) {
    {
      std::lock_guard lock(mutex_);
      std::swap(value_, value);
    }
    // `value` now holds the old contents; they are destroyed here, outside the lock.
  }

 private:
  mutable std::mutex mutex_;
  T value_{};
};

}  // namespace tvx
