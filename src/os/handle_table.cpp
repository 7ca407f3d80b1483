// The handle table. Handle numbers are not reused until the 32-bit space wraps, so that a
// release of a handle that died shortly before is seen as what it is.
#include "os/handle_table.h"

namespace tvx::os {

HandleTable& HandleTable::shared() {
  static HandleTable table;
  return table;
}

io_object_t HandleTable::allocate() {
  while (nextHandle_ == 0 || slots_.count(nextHandle_)) ++nextHandle_;
  return nextHandle_++;
}

io_object_t HandleTable::retainEntry(const EntryAt& at) {
  std::lock_guard lock(mutex_);
  EntryKey key{at.registry.get(), at.ref};
  io_object_t handle;
  if (auto it = entryHandles_.find(key); it != entryHandles_.end()) {
    handle = it->second;
  } else {
    handle = allocate();
    slots_.emplace(handle, Slot{at, nullptr, 0});
    entryHandles_.emplace(key, handle);
  }
  ++slots_.at(handle).references;
  ++outstanding_;
  return handle;
}

io_iterator_t HandleTable::makeIterator(std::shared_ptr<const Registry> registry,
                                        std::vector<Registry::EntryRef> entries) {
  std::lock_guard lock(mutex_);
  io_iterator_t handle = allocate();
  auto iteration = std::make_unique<Iteration>(Iteration{std::move(entries), 0});
  slots_.emplace(handle, Slot{EntryAt{std::move(registry), 0}, std::move(iteration), 1});
  ++outstanding_;
  return handle;
}

std::optional<EntryAt> HandleTable::entry(io_object_t handle) const {
  std::lock_guard lock(mutex_);
  auto it = slots_.find(handle);
  if (it == slots_.end() || it->second.iteration) return std::nullopt;
  return it->second.at;
}

std::optional<std::string> HandleTable::className(io_object_t handle) const {
  std::lock_guard lock(mutex_);
  auto it = slots_.find(handle);
  if (it == slots_.end()) return std::nullopt;
  if (it->second.iteration) return std::string("IOUserIterator");
  return it->second.at.entry().className;
}

std::optional<EntryAt> HandleTable::next(io_iterator_t iterator) {
  std::lock_guard lock(mutex_);
  auto it = slots_.find(iterator);
  if (it == slots_.end() || !it->second.iteration) return std::nullopt;
  Iteration& iteration = *it->second.iteration;
  if (iteration.position >= iteration.entries.size()) return std::nullopt;
  return EntryAt{it->second.at.registry, iteration.entries[iteration.position++]};
}

bool HandleTable::release(io_object_t handle) {
  std::lock_guard lock(mutex_);
  auto it = slots_.find(handle);
  if (it == slots_.end()) {
    ++deadReleases_;
    return false;
  }
  --outstanding_;
  if (--it->second.references == 0) {
    if (!it->second.iteration) entryHandles_.erase(EntryKey{it->second.at.registry.get(), it->second.at.ref});
    slots_.erase(it);
  }
  return true;
}

HandleAccounts HandleTable::accounts() const {
  std::lock_guard lock(mutex_);
  return HandleAccounts{outstanding_, deadReleases_};
}

}  // namespace tvx::os
