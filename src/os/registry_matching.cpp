// Matching services by class and by property values. Values compare as the value layer defines
// equality: numbers by numeric value whatever their kinds, data byte for byte.
#include "os/registry_matching.h"

#include <algorithm>
#include <cstdint>

namespace tvx::os {

// Reads only these two keys, so a condition under another key is ignored, not refused. With
// neither key, the result is IOService with no property sets, which selects each entry whose class
// conforms to IOService.
std::optional<ServiceMatch> readMatching(const Dictionary& matching) {
  ServiceMatch match{"IOService", {}};
  if (const Value* provider = lookup(&matching, "IOProviderClass")) {
    if (!provider->asString()) return std::nullopt;
    match.className = *provider->asString();
  }
  if (const Value* properties = lookup(&matching, "IOPropertyMatch")) {
    if (const Dictionary* one = properties->asDictionary()) {
      match.propertySets.push_back(*one);
    } else if (const Array* alternatives = properties->asArray()) {
      for (const Value& v : *alternatives) {
        // One element of another kind refuses the whole array, even after valid sets.
        if (!v.asDictionary()) return std::nullopt;
        match.propertySets.push_back(*v.asDictionary());
      }
      // Left as an empty list, an empty array would read as no condition in holdsOneSet and select
      // the whole class.
      if (match.propertySets.empty()) return std::nullopt;
    } else {
      return std::nullopt;
    }
  }
  return match;
}

namespace {

// Extra properties on the entry don't matter, and an empty wanted dictionary holds for any entry.
bool holdsAll(const Dictionary& properties, const Dictionary& wanted) {
  return std::all_of(wanted.begin(), wanted.end(), [&](const auto& kv) {
    const Value* have = lookup(&properties, kv.first);
    return have && *have == kv.second;
  });
}

bool holdsOneSet(const Dictionary& properties, const std::vector<Dictionary>& sets) {
  return sets.empty() ||
         std::any_of(sets.begin(), sets.end(), [&](const Dictionary& set) { return holdsAll(properties, set); });
}

}  // namespace

std::vector<Registry::EntryRef> matchingServices(const Registry& registry, const ServiceMatch& match, size_t limit) {
  std::vector<Registry::EntryRef> found;
  for (Registry::EntryRef ref : registry.order(Plane::Service)) {
    // Checked before testing an entry, so a limit of 0 finds nothing and 1 stops after the first
    // match.
    if (found.size() >= limit) break;
    const RegistryEntry& e = registry.entry(ref);
    if (registry.conformsTo(e.className, match.className) && holdsOneSet(e.properties, match.propertySets))
      found.push_back(ref);
  }
  return found;
}

}  // namespace tvx::os
