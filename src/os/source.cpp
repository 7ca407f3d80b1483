// The active source and the lazy registry of a source.
#include "os/source.h"

#include <atomic>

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
std::mutex activeMutex;
std::shared_ptr<Source> active;
}  // namespace

std::shared_ptr<Source> activeSource() {
  std::lock_guard lock(activeMutex);
  if (!active) active = makeLiveSource();
  return active;
}

void setActiveSource(std::shared_ptr<Source> source) {
  std::lock_guard lock(activeMutex);
  active = std::move(source);
}

}  // namespace tvx::os
