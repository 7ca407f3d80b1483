// SPDX-License-Identifier: MIT
// A read-only view of the device registry the library answers for (this machine's, or the chosen
// snapshot's): the tree of one plane, each entry with its name, class, location, registry ID,
// properties and children, and the tree as the text of `ioreg -l`, which a snapshot folder's
// ioreg.txt holds and `--snapshot` reads back.
//
// A view keeps the registry it was made from: switching to another machine afterwards leaves it
// showing the one it was made for. Any number of threads may read one view at once.
#pragma once

#include <tarvex/export.h>
#include <tarvex/values.h>

#include <cstdint>
#include <iosfwd>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace tvx {

// The registry's two planes: the services and their providers, and the firmware's device tree.
enum class RegistryPlane : uint8_t { Service, DeviceTree };

// The plane of a name as the registry spells it: "IOService" or "IODeviceTree"; absent for any
// other name.
[[nodiscard]] TARVEX_API std::optional<RegistryPlane> registryPlaneNamed(std::string_view name);

class TARVEX_API RegistryView {
  struct State;  // the registry and the plane, as the library holds them

 public:
  // One entry of the viewed plane. It shares the registry with its view, so it stays readable
  // when the view is gone.
  class Entry {
   public:
    uint64_t entryID() const;
    // The registry name without "@location".
    const std::string& name() const;
    const std::string& className() const;
    // The class, then its superclasses up to the registry's base class, as `ioreg -c` matches
    // them: an IOPCIDevice is an IOService too.
    std::vector<std::string> classChain() const;
    // Absent when the entry has none (the part after "@" in ioreg's text).
    const std::optional<std::string>& location() const;
    // The properties as the registry holds them. An entry whose values change while the machine
    // runs (a live battery's charge) shows them as they were first read.
    const Dictionary& properties() const;
    // The entry's first parent in the plane; absent for Root.
    std::optional<Entry> parent() const;
    // Every child in the plane, in order, including those whose first parent is another entry.
    std::vector<Entry> children() const;

   private:
    friend class RegistryView;
    Entry(std::shared_ptr<const State> state, uint32_t ref) : state_(std::move(state)), ref_(ref) {}
    std::shared_ptr<const State> state_;
    uint32_t ref_;
  };

  // The plane of the registry of the machine the library answers for now. Absent when that machine
  // has no registry (a snapshot folder without ioreg and devicetree dumps).
  [[nodiscard]] static std::optional<RegistryView> current(RegistryPlane plane);

  RegistryPlane plane() const;
  // "Root", class IORegistryEntry: the top of both planes.
  Entry root() const;
  // Every entry of the plane in registry order: depth first from Root, siblings in the order they
  // were added, an entry with several parents once, below its first parent.
  std::vector<Entry> entries() const;

 private:
  friend TARVEX_API void writeRegistryText(std::ostream& out, const RegistryView& view);
  explicit RegistryView(std::shared_ptr<const State> state) : state_(std::move(state)) {}
  std::shared_ptr<const State> state_;
};

// The viewed plane as `ioreg -l` prints it: from Root, each entry's line
// `+-o Name@location  <class X, id 0x...>` and its properties in braces. A class whose place in
// the class hierarchy came from the registry's source is written with its superclasses
// (`<class A:B:C, ...>`, as `ioreg -i` does), so that reading the text back teaches the same
// hierarchy. An entry with several parents is written in full below its first parent and as its
// line alone below the others.
TARVEX_API void writeRegistryText(std::ostream& out, const RegistryView& view);

// How a property value's integers are written: in decimal, as `ioreg -l` does, or as `ioreg -x`
// does, 0x and hexadecimal digits (0x1f).
enum class RegistryNumbers : uint8_t { Decimal, Hexadecimal };

// One property value as that text writes it: "text", numbers as unsigned 64-bit integers, Yes or
// No, data as <hex> or <"text","text"> (a run of printable texts each ended by a zero byte),
// (arrays) and {dictionaries}.
[[nodiscard]] TARVEX_API std::string registryValueText(const Value& value,
                                                       RegistryNumbers numbers = RegistryNumbers::Decimal);

}  // namespace tvx
