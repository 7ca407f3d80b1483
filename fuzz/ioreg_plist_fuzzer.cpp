// SPDX-License-Identifier: MIT
// The `ioreg -a` loader (XML and binary property lists) on hostile bytes: it answers a tree or a
// refusal, never a crash, a hang or unbounded recursion; an accepted tree joins a registry. An
// XML plist read entry by entry must give what the whole document read at once gives: the same
// tree, or a refusal by both.
#include <algorithm>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <string_view>
#include <utility>

#include "os/snapshot/ioreg_plist.h"
#include "registry_check.h"

namespace {

// The same value, where a NaN is the same as a NaN: both readers give what libplist read, and a
// NaN is no number that equals itself.
bool alike(const tvx::Value& a, const tvx::Value& b) {
  const auto *x = a.asNumber(), *y = b.asNumber();
  if (x && y && x->isFloating() && y->isFloating() && std::isnan(x->doubleValue()) && std::isnan(y->doubleValue()))
    return true;
  const auto *arrayA = a.asArray(), *arrayB = b.asArray();
  if (arrayA && arrayB) return std::equal(arrayA->begin(), arrayA->end(), arrayB->begin(), arrayB->end(), alike);
  const auto *dictA = a.asDictionary(), *dictB = b.asDictionary();
  if (dictA && dictB)
    return std::equal(dictA->begin(), dictA->end(), dictB->begin(), dictB->end(),
                      [](const auto& p, const auto& q) { return p.first == q.first && alike(p.second, q.second); });
  return a == b;
}

bool sameEntry(const tvx::os::snapshot::ParsedEntry& a, const tvx::os::snapshot::ParsedEntry& b) {
  return a.classChain == b.classChain && a.name == b.name && a.location == b.location && a.entryID == b.entryID &&
         a.children == b.children && alike(tvx::Value(a.properties), tvx::Value(b.properties));
}

bool sameTree(const tvx::os::snapshot::ParsedTree& a, const tvx::os::snapshot::ParsedTree& b) {
  if (a.entries.size() != b.entries.size() || a.tops != b.tops || a.warnings.size() != b.warnings.size()) return false;
  for (size_t i = 0; i < a.entries.size(); ++i)
    if (!sameEntry(a.entries[i], b.entries[i])) return false;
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
