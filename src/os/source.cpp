// SPDX-License-Identifier: MIT
// The active source and the lazy registry of a source.
#include "os/source.h"

#include <atomic>
#include <utility>

namespace tvx::os {

void Source::setRegistryFactory(std::function<std::shared_ptr<const Registry>()> factory) {
  std::lock_guard lock(registryMutex_);
  registryFactory_ = std::move(factory);
  registry_.reset();
  registryBuilt_ = false;
}

void Source::setRegistry(std::shared_ptr<const Registry> registry) {
  std::lock_guard lock(registryMutex_);
  registryFactory_ = nullptr;
  registry_ = std::move(registry);
  registryBuilt_ = true;
}

std::shared_ptr<const Registry> Source::registry() {
  std::lock_guard lock(registryMutex_);
  if (!registryBuilt_) {
    if (registryFactory_) registry_ = registryFactory_();
    registryBuilt_ = true;
  }
  return registry_;
}

namespace {

// The active source, made on first use and never destroyed: a host's global destructor may still
// query the library after this file's destructors would have run.
struct Active {
  std::mutex mutex;
  std::shared_ptr<Source> source;
};

Active& active() {
  static Active& shared = *new Active;
  return shared;
}

constinit std::atomic<uint64_t> generation{0};

}  // namespace

std::shared_ptr<Source> activeSource() {
  Active& current = active();
  std::lock_guard lock(current.mutex);
  if (!current.source) current.source = makeLiveSource();
  return current.source;
}

void setActiveSource(std::shared_ptr<Source> source) {
  std::shared_ptr<Source> previous;
  {
    Active& current = active();
    std::lock_guard lock(current.mutex);
    previous = std::exchange(current.source, std::move(source));
    ++generation;
  }
  // The machine answered for until now ends here, outside the lock, when nobody else holds it:
  // its registry may be large, and other threads need not wait for it to be freed.
}

uint64_t activeSourceGeneration() { return generation.load(); }

}  // namespace tvx::os
