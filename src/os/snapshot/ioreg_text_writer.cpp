// SPDX-License-Identifier: MIT
// The ioreg text writer. Data that is a run of printable texts, each ended by a zero byte, is
// written as <"a","b"> like ioreg does; other data as hex. Values a registry dump never holds
// (dates, library objects) are written as strings, as no text form of ioreg carries them. The
// public registry view prints through the same writer.
#include "os/snapshot/ioreg_text_writer.h"

#include <tarvex/registry_view.h>

#include <cinttypes>
#include <cstdio>
#include <cstring>
#include <optional>
#include <ostream>
#include <string>
#include <vector>

#include "foundation/text_scan.h"
#include "os/registry_tree.h"
#include "os/registry_view.h"

namespace tvx::os::snapshot {

namespace {

// The texts of data that ioreg would show as <"a","b">; nothing for other data.
std::optional<std::vector<std::string_view>> dataTexts(const Data& d) {
  if (d.bytes.empty() || d.bytes.back() != 0) return std::nullopt;
  std::vector<std::string_view> texts;
  size_t start = 0;
  for (size_t i = 0; i < d.bytes.size(); ++i) {
    uint8_t b = d.bytes[i];
    if (b == 0) {
      if (i == start) return std::nullopt;
      texts.emplace_back(reinterpret_cast<const char*>(d.bytes.data()) + start, i - start);
      start = i + 1;
    } else if (b < 0x20 || b > 0x7e || b == '"') {
      return std::nullopt;
    }
  }
  return texts;
}

void appendValue(std::string& out, const Value& value, RegistryNumbers numbers);

void appendNumber(std::string& out, const Number& n, RegistryNumbers numbers) {
  char buffer[40];
  if (n.isFloating()) {
    std::snprintf(buffer, sizeof buffer, "%.17g", n.doubleValue());
    out += buffer;
    // A floating value keeps a point or an exponent, so that it reads back as floating.
    if (!std::strpbrk(buffer, ".eEn")) out += ".0";
    return;
  }
  if (numbers == RegistryNumbers::Hexadecimal)
    std::snprintf(buffer, sizeof buffer, "0x%" PRIx64, n.uint64Value());
  else
    std::snprintf(buffer, sizeof buffer, "%" PRIu64, n.uint64Value());
  out += buffer;
}

void appendData(std::string& out, const Data& d) {
  out += '<';
  if (auto texts = dataTexts(d)) {
    for (size_t i = 0; i < texts->size(); ++i) {
      if (i) out += ',';
      out += '"';
      out += (*texts)[i];
      out += '"';
    }
  } else {
    out += tvx::hexFromBytes(d.bytes);
  }
  out += '>';
}

void appendValue(std::string& out, const Value& value, RegistryNumbers numbers) {
  const auto& v = value.storage();
  if (auto* b = std::get_if<bool>(&v)) {
    out += *b ? "Yes" : "No";
  } else if (auto* n = std::get_if<Number>(&v)) {
    appendNumber(out, *n, numbers);
  } else if (auto* s = std::get_if<std::string>(&v)) {
    out += '"';
    out += *s;
    out += '"';
  } else if (auto* d = std::get_if<Data>(&v)) {
    appendData(out, *d);
  } else if (auto* a = std::get_if<Array>(&v)) {
    out += '(';
    for (size_t i = 0; i < a->size(); ++i) {
      if (i) out += ',';
      appendValue(out, (*a)[i], numbers);
    }
    out += ')';
  } else if (auto* dict = std::get_if<Dictionary>(&v)) {
    out += '{';
    bool first = true;
    for (const auto& [key, item] : *dict) {
      if (!first) out += ',';
      first = false;
      out += '"' + key + "\"=";
      appendValue(out, item, numbers);
    }
    out += '}';
  } else if (auto* date = std::get_if<Date>(&v)) {
    char buffer[48];
    std::snprintf(buffer, sizeof buffer, "\"%.3f seconds since 1970\"", date->secondsSince1970);
    out += buffer;
  } else {
    out += "\"object is not serializable\"";
  }
}

// The class as the header writes it: alone when a fresh registry would place it the same way,
// else with its superclasses as `ioreg -i` prints them, the root class first and the class
// itself last (without OSObject, the root of every chain, which ioreg leaves out too).
std::string classText(const Registry& registry, const std::string& className) {
  auto chain = registry.classChain(className);
  std::optional<std::string_view> builtin = builtinSuperclass(className);
  std::string_view usual = builtin ? *builtin : std::string_view("IOService");
  if (chain.size() < 2 || chain[1] == usual) return className;
  if (chain.back() == kTopClass) chain.pop_back();
  std::string text = chain.back();
  for (size_t i = chain.size() - 1; i-- > 0;) text += ':' + chain[i];
  return text;
}

void writeEntryLine(std::ostream& out, const Registry& registry, Registry::EntryRef ref, Plane plane,
                    const std::string& prefix) {
  const RegistryEntry& e = registry.entry(ref);
  out << prefix << "+-o " << registry.name(ref, plane);
  if (e.location) out << '@' << *e.location;
  out << "  <class " << classText(registry, e.className) << ", id 0x" << tvx::hexFromNumber(e.entryID) << ">\n";
}

}  // namespace

std::string ioregTextValue(const Value& value, RegistryNumbers numbers) {
  std::string out;
  appendValue(out, value, numbers);
  return out;
}

void writeIoregText(std::ostream& out, const Registry& registry, Plane plane) {
  // An entry with several parents is written below each, with its subtree, as ioreg does. Entries
  // that share descendants over many levels could make that grow without bound, so past a budget
  // of entry lines the repeats are written as their line alone, which reads back the same.
  size_t budget = 16 * registry.order(plane).size() + 4096;
  // Writes the entry's line and properties; gives what its children's lines are drawn after, or
  // nothing when they are left out.
  auto write = [&](Registry::EntryRef ref, const std::string& prefix, bool last,
                   bool repeat) -> std::optional<std::string> {
    writeEntryLine(out, registry, ref, plane, prefix);
    if (budget > 0) --budget;
    if (budget == 0 && repeat) return std::nullopt;
    std::string below = prefix + (last ? "  " : "| ");
    const std::string block = below + (registry.children(ref, plane).empty() ? "  " : "| ");
    out << block << "{\n";
    for (const auto& [key, value] : registry.entry(ref).properties())
      out << block << "  \"" << key << "\" = " << ioregTextValue(value) << '\n';
    out << block << "}\n" << block << '\n';
    return below;
  };

  // The walk goes down one entry's children at a time, so that what it holds is the path to the
  // entry being written, not every entry waiting.
  struct Level {
    Registry::EntryRef parent;
    const std::vector<Registry::EntryRef>* children;
    size_t next;
    std::string below;  // drawn before the children's "+-o"
    bool repeat;        // below a parent other than its first, or below such an entry
  };
  std::vector<Level> levels;
  if (auto below = write(registry.root(), "", true, false))
    levels.push_back({registry.root(), &registry.children(registry.root(), plane), 0, std::move(*below), false});
  while (!levels.empty()) {
    Level& level = levels.back();
    if (level.next == level.children->size()) {
      levels.pop_back();
      continue;
    }
    const Registry::EntryRef kid = (*level.children)[level.next++];
    const bool repeat = level.repeat || registry.parent(kid, plane) != level.parent;
    auto below = write(kid, level.below, level.next == level.children->size(), repeat);
    const auto& grandchildren = registry.children(kid, plane);
    if (below && !grandchildren.empty()) levels.push_back({kid, &grandchildren, 0, std::move(*below), repeat});
  }
}

}  // namespace tvx::os::snapshot

namespace tvx {

void writeRegistryText(std::ostream& out, const RegistryView& view) {
  os::snapshot::writeIoregText(out, *view.state_->registry, view.state_->plane);
}

std::string registryValueText(const Value& value, RegistryNumbers numbers) {
  return os::snapshot::ioregTextValue(value, numbers);
}

}  // namespace tvx
