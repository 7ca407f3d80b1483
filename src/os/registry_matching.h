// Service matching: which entries of the IOService plane a matching dictionary selects.
#pragma once

#include <tarvex/values.h>

#include <optional>
#include <string>
#include <vector>

#include "os/registry_tree.h"

namespace tvx::os {

// A matching dictionary read once: the class (with its subclasses) and the property sets of
// "IOPropertyMatch", of which one must hold entirely (a dictionary is one set; an array lists
// alternatives).
struct ServiceMatch {
  std::string className;
  std::vector<Dictionary> propertySets;
};

// Nothing when the dictionary cannot match anything (a class that is not a string, property
// conditions that are not dictionaries).
[[nodiscard]] std::optional<ServiceMatch> readMatching(const Dictionary& matching);

// The matching services in registry order, at most `limit` of them.
[[nodiscard]] std::vector<Registry::EntryRef> matchingServices(const Registry& registry, const ServiceMatch& match,
                                                               size_t limit = SIZE_MAX);

}  // namespace tvx::os
