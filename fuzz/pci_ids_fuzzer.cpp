// SPDX-License-Identifier: MIT
// The pci.ids parser on hostile databases (lines of any length, zero bytes, carriage returns,
// sections in any order). The whole file always reads; the names kept for a few wanted
// identifiers are exactly the full tables' names for them.
#include <tarvex/pci.h>

#include <cstddef>
#include <cstdint>
#include <sstream>
#include <string>
#include <vector>

#include "fuzz_check.h"
#include "pci/pci_ids.h"

namespace {

using tvx::fuzzing::require;

// The same inner name in both tables, or absent from the narrow one.
void requireWithin(const pciNameTable* narrow, const pciNameTable* full) {
  if (!narrow) return;
  require(full != nullptr, "a narrow entry has a full entry");
  for (const auto& [id, name] : *narrow) {
    auto it = full->find(id);
    require(it != full->end() && it->second == name, "a wanted inner name is the full table's");
  }
}

template <class Table>
void requireSubset(const Table& narrow, const Table& full) {
  for (const auto& [id, entry] : narrow) {
    auto it = full.find(id);
    require(it != full.end() && it->second->name() == entry->name(), "a wanted name is the full table's");
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string text(reinterpret_cast<const char*>(data), size);
  std::istringstream allIn(text);
  std::vector<tvx::Refusal> refused;
  const auto all = tvx::pci::parsePciIds(allIn, nullptr, &refused);
  for (const auto& line : refused) require(line.line >= 1, "refused lines are counted from 1");

  tvx::pci::WantedIDs wanted;
  wanted.add(tvx::Number::uint32(0x8086), tvx::Number::uint32(0x0166), tvx::Number::uint32(0x03),
             tvx::Number::uint32(0x00));
  wanted.add(tvx::Number::sint64(0x10de), tvx::Number::sint64(0x0fd5), tvx::Number::sint64(0x0c),
             tvx::Number::sint64(0x03));
  std::istringstream someIn(text);
  const auto some = tvx::pci::parsePciIds(someIn, &wanted);
  requireSubset(some.vendors, all.vendors);
  requireSubset(some.classes, all.classes);
  for (const auto& [id, vendor] : some.vendors)
    requireWithin(vendor->devices().get(), all.vendors.at(id)->devices().get());
  for (const auto& [id, pciclass] : some.classes)
    requireWithin(pciclass->subClasses().get(), all.classes.at(id)->subClasses().get());
  return 0;
}
