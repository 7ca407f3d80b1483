// SPDX-License-Identifier: MIT
// The check of a binary plist (bplist00) before libplist reads it: the trailer, each object's
// marker and length, the references between objects, and what libplist's copies of shared objects
// would add up to.
#include <algorithm>
#include <cstdint>
#include <string>
#include <vector>

#include "plist/plist_checks.h"

namespace tvx::plist {

namespace {

Refusal at(size_t offset, std::string what) { return Refusal::atOffset(offset, std::move(what)); }

// An object's marker byte: its kind in the high four bits, in the low four its count or the
// power of two of its width.
enum Marker : uint8_t {
  kInteger = 0x1,
  kReal = 0x2,
  kDate = 0x3,
  kData = 0x4,
  kAsciiString = 0x5,
  kUtf16String = 0x6,
  kUid = 0x8,
  kArray = 0xA,
  kSet = 0xC,
  kDictionary = 0xD,
};
constexpr uint8_t kLowBits = 0x0F;
// A count of 15 in the low bits says that the count follows as an integer object.
constexpr uint8_t kCountFollows = 0x0F;

uint8_t kindOf(uint8_t marker) { return marker >> 4; }

// The 8 bytes "bplist00" before the objects; the trailer's 32 after the offset table, and where
// in the trailer its fields lie.
constexpr size_t kHeader = 8, kTrailer = 32;
constexpr size_t kOffsetWidthAt = 6, kReferenceWidthAt = 7, kObjectCountAt = 8, kTopObjectAt = 16, kOffsetTableAt = 24;

uint64_t bigEndian(std::string_view bytes, size_t offset, size_t width) {
  uint64_t v = 0;
  for (size_t i = 0; i < width; ++i) v = (v << 8) | static_cast<uint8_t>(bytes[offset + i]);
  return v;
}

}  // namespace

Result<void> checkBinaryPlist(std::string_view b, uint64_t& budget) {
  if (b.size() < kHeader + kTrailer) return at(b.size(), "truncated binary plist");
  size_t trailer = b.size() - kTrailer;
  size_t offsetWidth = static_cast<uint8_t>(b[trailer + kOffsetWidthAt]);
  size_t refWidth = static_cast<uint8_t>(b[trailer + kReferenceWidthAt]);
  uint64_t count = bigEndian(b, trailer + kObjectCountAt, 8);
  uint64_t top = bigEndian(b, trailer + kTopObjectAt, 8);
  uint64_t table = bigEndian(b, trailer + kOffsetTableAt, 8);
  if (offsetWidth == 0 || offsetWidth > 8 || refWidth == 0 || refWidth > 8) return at(trailer, "malformed trailer");
  if (count == 0 || top >= count || table >= trailer || count > (trailer - table) / offsetWidth)
    return at(trailer, "the trailer points outside the file");

  auto objectOffset = [&](uint64_t index) {
    return bigEndian(b, static_cast<size_t>(table + index * offsetWidth), offsetWidth);
  };
  // The length of an object whose count sits in its marker (or follows it as an integer object),
  // and where its contents begin.
  auto counted = [&](size_t off, size_t& begin, uint64_t& n) -> bool {
    n = static_cast<uint8_t>(b[off]) & kLowBits;
    begin = off + 1;
    if (n != kCountFollows) return true;
    if (begin >= table) return false;
    auto intMarker = static_cast<uint8_t>(b[begin]);
    size_t width = size_t{1} << (intMarker & kLowBits);
    if (kindOf(intMarker) != kInteger || width > 8 || begin + 1 + width > table) return false;
    n = bigEndian(b, begin + 1, width);
    begin += 1 + width;
    return true;
  };
  // A dictionary key: an ASCII or UTF-16 string without a zero unit (libplist asserts that a
  // key's length is that of a C string).
  std::vector<uint8_t> keyChecked(static_cast<size_t>(count), 0);  // 0: not yet, 1: a key text, 2: not one
  auto isKeyText = [&](uint64_t off) -> bool {
    uint8_t kind = kindOf(static_cast<uint8_t>(b[off]));
    if (kind != kAsciiString && kind != kUtf16String) return false;
    size_t begin = 0;
    uint64_t n = 0;
    if (!counted(static_cast<size_t>(off), begin, n)) return false;
    size_t unit = kind == kAsciiString ? 1 : 2;
    if (n > (table - begin) / unit) return false;
    for (uint64_t i = 0; i < n; ++i)
      if (bigEndian(b, static_cast<size_t>(begin + i * unit), unit) == 0) return false;
    return true;
  };
  // What one copy of a leaf costs: its bytes in the file, as far as they lie inside it (libplist
  // refuses a length that runs beyond).
  auto leafSize = [&](uint64_t off) -> uint64_t {
    auto marker = static_cast<uint8_t>(b[off]);
    uint64_t room = table - off;
    switch (kindOf(marker)) {
      case kInteger:
      case kReal:
        return std::min<uint64_t>(room, 1 + (uint64_t{1} << (marker & kLowBits)));
      case kDate:
        return std::min<uint64_t>(room, 9);
      case kData:
      case kAsciiString:
      case kUtf16String: {
        size_t begin = 0;
        uint64_t n = 0;
        if (!counted(static_cast<size_t>(off), begin, n)) return 1;
        uint64_t unit = kindOf(marker) == kUtf16String ? 2 : 1;
        return (begin - off) + std::min<uint64_t>(n, (table - begin) / unit) * unit;
      }
      case kUid:
        return std::min<uint64_t>(room, 2 + (marker & kLowBits));
      default:
        return 1;
    }
  };
  // The references an object holds: where they start and how many (dictionaries hold keys and
  // values), and the object's own size in the file.
  auto references = [&](uint64_t index, size_t& first, uint64_t& n, uint64_t& size) -> bool {
    uint64_t off = objectOffset(index);
    if (off < kHeader || off >= table) return false;
    auto marker = static_cast<uint8_t>(b[off]);
    uint8_t kind = kindOf(marker);
    n = 0;
    first = static_cast<size_t>(off) + 1;
    if (kind != kArray && kind != kSet && kind != kDictionary) {
      size = leafSize(off);
      return true;
    }
    if (!counted(static_cast<size_t>(off), first, n)) return false;
    if (kind != kDictionary) {
      size = (first - off) + n * refWidth;
      return n <= (table - first) / refWidth;
    }
    uint64_t keys = n;
    n *= 2;
    if (n > (table - first) / refWidth) return false;
    size = (first - off) + n * refWidth;
    for (uint64_t k = 0; k < keys; ++k) {
      uint64_t key = bigEndian(b, static_cast<size_t>(first + k * refWidth), refWidth);
      if (key >= count) return false;
      uint8_t& checked = keyChecked[static_cast<size_t>(key)];
      if (checked == 0) {
        uint64_t keyOffset = objectOffset(key);
        checked = keyOffset >= kHeader && keyOffset < table && isKeyText(keyOffset) ? 1 : 2;
      }
      if (checked == 2) return false;
    }
    return true;
  };

  // 0: not seen, 1: on the current path, 2: done, with the height of its subtree and what it
  // costs once copied out whole.
  std::vector<uint8_t> state(static_cast<size_t>(count), 0);
  std::vector<uint32_t> height(static_cast<size_t>(count), 0);
  std::vector<uint64_t> expanded(static_cast<size_t>(count), 0);
  // libplist makes a copy of a shared object for every reference to it, so objects that refer to
  // one object many times over, level upon level, would grow without bound: a file may expand to
  // a few times its size (a keyed archive's shared keys and class names take about its size again).
  const uint64_t expansionLimit = budget;
  constexpr uint64_t kPlistNodeCost = 32;
  struct Frame {
    uint64_t index;
    size_t first;
    uint64_t n, next;
    uint32_t tallestChild;
    uint64_t expanded;
  };
  auto tooDeep = [](size_t offset) {
    return at(offset, "nested more than " + std::to_string(kMaxPlistNesting) + " deep");
  };
  auto grow = [&](Frame& f, uint64_t by) -> Result<void> {
    f.expanded += std::min(by, expansionLimit);
    if (f.expanded > expansionLimit)
      return at(f.first, "shared objects expand to more than " + std::to_string(kMaxPlistExpansion) +
                             " times the file's size (the " + std::string(kPlistExpansionBudgetName) + ")");
    return {};
  };
  std::vector<Frame> path;
  auto enter = [&](uint64_t index) -> Result<void> {
    Frame f{index, 0, 0, 0, 0, 0};
    if (!references(index, f.first, f.n, f.expanded))
      return at(static_cast<size_t>(objectOffset(index)), "malformed object");
    // Each copy is a node in libplist's tree (and a value read from it) whatever its bytes: a
    // reference of one byte to a shared object costs a node all the same.
    f.expanded += kPlistNodeCost;
    state[static_cast<size_t>(index)] = 1;
    path.push_back(f);
    if (path.size() > kMaxPlistNesting) return tooDeep(static_cast<size_t>(objectOffset(index)));
    return {};
  };
  if (auto e = enter(top); !e.ok()) return e;
  while (!path.empty()) {
    Frame& f = path.back();
    if (f.next == f.n) {
      auto done = static_cast<size_t>(f.index);
      state[done] = 2;
      height[done] = f.tallestChild + 1;
      expanded[done] = f.expanded;
      path.pop_back();
      if (!path.empty()) {
        path.back().tallestChild = std::max(path.back().tallestChild, height[done]);
        if (auto e = grow(path.back(), expanded[done]); !e.ok()) return e;
      }
      continue;
    }
    uint64_t child = bigEndian(b, static_cast<size_t>(f.first + f.next * refWidth), refWidth);
    ++f.next;
    if (child >= count) return at(f.first, "a reference to an object that does not exist");
    if (state[static_cast<size_t>(child)] == 1) return at(f.first, "objects refer to each other in a loop");
    if (state[static_cast<size_t>(child)] == 2) {
      // Shared with an object seen before: its subtree counts at this depth too, and is copied again.
      if (path.size() + height[static_cast<size_t>(child)] > kMaxPlistNesting) return tooDeep(f.first);
      f.tallestChild = std::max(f.tallestChild, height[static_cast<size_t>(child)]);
      if (auto e = grow(f, expanded[static_cast<size_t>(child)]); !e.ok()) return e;
      continue;
    }
    if (auto e = enter(child); !e.ok()) return e;
  }
  budget -= expanded[static_cast<size_t>(top)];
  return {};
}

}  // namespace tvx::plist
