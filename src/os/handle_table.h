// The handle table behind the registry stand-in: which 32-bit handle stands for which entry or
// iterator, how many references each has, and the accounts tests read.
#pragma once

#include <memory>
#include <mutex>
#include <optional>
#include <unordered_map>
#include <vector>

#include "os/registry.h"
#include "os/registry_tree.h"

namespace tvx::os {

// An entry of a particular registry. Holding the registry keeps a handle valid after the
// active source was switched.
struct EntryAt {
  std::shared_ptr<const Registry> registry;
  Registry::EntryRef ref = 0;

  const RegistryEntry& entry() const { return registry->entry(ref); }
};

class HandleTable {
 public:
  static HandleTable& shared();

  // One more reference to the entry's handle; the same entry keeps the same handle while live.
  io_object_t retainEntry(const EntryAt& at);
  // A new iterator over the given entries of a registry, in that order.
  io_iterator_t makeIterator(std::shared_ptr<const Registry> registry, std::vector<Registry::EntryRef> entries);

  // The entry a live entry handle stands for; nothing for 0, dead handles and iterators.
  std::optional<EntryAt> entry(io_object_t handle) const;
  // The class of whatever a live handle stands for.
  std::optional<std::string> className(io_object_t handle) const;
  // Moves a live iterator on: its next entry, or nothing at the end and for a handle that is
  // not a live iterator.
  std::optional<EntryAt> next(io_iterator_t iterator);

  // Drops one reference; false (and counted) when the handle was not live.
  bool release(io_object_t handle);
  HandleAccounts accounts() const;

 private:
  struct Iteration {
    std::vector<Registry::EntryRef> entries;
    size_t position = 0;
  };
  struct Slot {
    EntryAt at;
    std::unique_ptr<Iteration> iteration;  // set for iterators
    size_t references = 0;
  };
  using EntryKey = std::pair<const Registry*, Registry::EntryRef>;
  struct EntryKeyHash {
    size_t operator()(const EntryKey& k) const noexcept {
      return std::hash<const void*>()(k.first) ^ (std::hash<uint32_t>()(k.second) * 0x9E3779B97F4A7C15ull);
    }
  };

  io_object_t allocate();  // a fresh handle number; called with the lock held

  mutable std::mutex mutex_;
  std::unordered_map<io_object_t, Slot> slots_;
  std::unordered_map<EntryKey, io_object_t, EntryKeyHash> entryHandles_;
  io_object_t nextHandle_ = 0x103;
  size_t outstanding_ = 0;
  size_t deadReleases_ = 0;
};

}  // namespace tvx::os
