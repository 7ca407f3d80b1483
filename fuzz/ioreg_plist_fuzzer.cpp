// SPDX-License-Identifier: MIT
// The `ioreg -a` loader (XML and binary property lists) on hostile bytes: it answers a tree or a
// refusal, never a crash, a hang or unbounded recursion; an accepted tree joins a registry. An
// XML plist read entry by entry must give what the whole document read at once gives: the same
// tree, or a refusal by both.
#include <cstddef>
#include <cstdint>
#include <string_view>
#include <utility>

#include "os/snapshot/ioreg_plist.h"
#include "registry_check.h"

namespace {

bool sameTree(const tvx::os::snapshot::ParsedTree& a, const tvx::os::snapshot::ParsedTree& b) {
  if (a.entries.size() != b.entries.size() || a.tops != b.tops || a.warnings.size() != b.warnings.size()) return false;
  for (size_t i = 0; i < a.entries.size(); ++i)
    if (!(a.entries[i] == b.entries[i])) return false;
  for (size_t i = 0; i < a.warnings.size(); ++i)
    if (a.warnings[i].describe() != b.warnings[i].describe()) return false;
  return true;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string_view bytes(reinterpret_cast<const char*>(data), size);
  auto parsed = tvx::os::snapshot::parseIoregPlist(bytes);
  if (size > UINT32_MAX || !plist_is_binary(bytes.data(), static_cast<uint32_t>(size))) {
    auto whole = tvx::os::snapshot::parseWholeIoregPlist(bytes);
    tvx::fuzzing::require(parsed.ok() == whole.ok(), "entry by entry and whole, both accept or both refuse");
    if (parsed.ok()) tvx::fuzzing::require(sameTree(*parsed, *whole), "entry by entry and whole, the same tree");
  }
  tvx::fuzzing::checkParse(std::move(parsed));
  return 0;
}
