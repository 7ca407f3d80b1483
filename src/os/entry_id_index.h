// SPDX-License-Identifier: MIT
// Registry entry IDs to entry references, for registries of any size: an open-addressing table
// of references alone, each entry's ID read back from the entry through the caller's `idOf`. At
// a few bytes an entry it costs far less than a tree or hash node per entry would (48 bytes and
// more), which counts for a dump of many tiny entries.
#pragma once

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <limits>
#include <optional>
#include <utility>
#include <vector>

namespace tvx::os {

class EntryIdIndex {
 public:
  using Ref = uint32_t;

  size_t size() const { return count_; }

  template <class IdOf>
  std::optional<Ref> find(uint64_t id, const IdOf& idOf) const {
    if (slots_.empty()) return std::nullopt;
    for (size_t at = home(id);; at = next(at)) {
      if (slots_[at] == kFree) return std::nullopt;
      if (idOf(slots_[at]) == id) return slots_[at];
    }
  }

  // Adds an entry whose ID (idOf(ref)) the index does not hold yet.
  template <class IdOf>
  void insert(Ref ref, const IdOf& idOf) {
    // At most half full, so that a search ends after a few slots.
    if ((count_ + 1) * 2 > slots_.size()) {
      std::vector<Ref> old(std::max<size_t>(16, slots_.size() * 2), kFree);
      old.swap(slots_);
      for (Ref held : old)
        if (held != kFree) place(held, idOf(held));
    }
    place(ref, idOf(ref));
    ++count_;
  }

  // Forgets the entry that holds this ID, while idOf still gives it. The entries after it in its
  // run move back into the gap, so that every search still finds what it looks for.
  template <class IdOf>
  void erase(uint64_t id, const IdOf& idOf) {
    if (slots_.empty()) return;
    size_t gap = home(id);
    for (; slots_[gap] != kFree && idOf(slots_[gap]) != id; gap = next(gap)) {
    }
    if (slots_[gap] == kFree) return;
    for (size_t at = next(gap); slots_[at] != kFree; at = next(at)) {
      const size_t wanted = home(idOf(slots_[at]));
      // The entry may fill the gap unless its home lies after the gap, up to where it sits.
      const bool homeAfterGap = gap <= at ? (wanted > gap && wanted <= at) : (wanted > gap || wanted <= at);
      if (homeAfterGap) continue;
      slots_[gap] = slots_[at];
      gap = at;
    }
    slots_[gap] = kFree;
    --count_;
  }

 private:
  static constexpr Ref kFree = std::numeric_limits<Ref>::max();

  // IDs come in runs (0x100000100, 0x100000101, ...): the mix spreads a run over the table.
  size_t home(uint64_t id) const {
    id ^= id >> 33;
    id *= 0xff51afd7ed558ccdULL;
    id ^= id >> 33;
    return static_cast<size_t>(id) & (slots_.size() - 1);
  }
  size_t next(size_t at) const { return (at + 1) & (slots_.size() - 1); }
  void place(Ref ref, uint64_t id) {
    size_t at = home(id);
    while (slots_[at] != kFree) at = next(at);
    slots_[at] = ref;
  }

  std::vector<Ref> slots_;  // a power of two in size, or empty
  size_t count_ = 0;
};

}  // namespace tvx::os
