// SPDX-License-Identifier: MIT
// Walking an SMBIOS table structure by structure. Every offset is checked against the structure's
// own length and the table's end, as the table comes from a file anyone may have written.
#include "os/snapshot/smbios_table.h"

#include <string_view>
#include <vector>

#include "foundation/text_scan.h"

namespace tvx::os::snapshot {

namespace {

constexpr uint8_t kProcessor = 4;
constexpr uint8_t kMemoryDevice = 17;
constexpr uint8_t kEndOfTable = 127;
constexpr size_t kHeaderBytes = 4;  // type, length, handle

struct Structure {
  uint8_t type = 0;
  std::span<const uint8_t> formatted;  // the header included, as the offsets count from it
  std::vector<std::string_view> strings;

  std::optional<uint8_t> byte(size_t at) const {
    if (at >= formatted.size()) return std::nullopt;
    return formatted[at];
  }
  std::optional<uint32_t> word(size_t at) const {
    if (at + 2 > formatted.size()) return std::nullopt;
    return static_cast<uint32_t>(formatted[at] | formatted[at + 1] << 8);
  }
  std::optional<uint32_t> dword(size_t at) const {
    if (at + 4 > formatted.size()) return std::nullopt;
    return static_cast<uint32_t>(formatted[at]) | static_cast<uint32_t>(formatted[at + 1]) << 8 |
           static_cast<uint32_t>(formatted[at + 2]) << 16 | static_cast<uint32_t>(formatted[at + 3]) << 24;
  }
  // Strings are numbered from 1; 0 is "none".
  std::optional<std::string_view> string(size_t at) const {
    const auto index = byte(at);
    if (!index || *index == 0 || *index > strings.size()) return std::nullopt;
    return strings[*index - 1];
  }
};

// The structure at `at`, and where the next one starts; absent where it runs past the end.
std::optional<std::pair<Structure, size_t>> structureAt(std::span<const uint8_t> table, size_t at) {
  if (at + kHeaderBytes > table.size()) return std::nullopt;
  const size_t length = table[at + 1];
  if (length < kHeaderBytes || at + length > table.size()) return std::nullopt;
  Structure s{table[at], table.subspan(at, length), {}};
  // The strings follow, each ended by a zero byte, the set by one more; a structure without
  // strings has the two zero bytes alone.
  size_t pos = at + length;
  if (pos + 1 < table.size() && table[pos] == 0 && table[pos + 1] == 0) return std::pair{s, pos + 2};
  while (pos < table.size() && table[pos] != 0) {
    size_t end = pos;
    while (end < table.size() && table[end] != 0) ++end;
    if (end == table.size()) return std::nullopt;
    s.strings.emplace_back(reinterpret_cast<const char*>(table.data() + pos), end - pos);
    pos = end + 1;
  }
  if (pos >= table.size()) return std::nullopt;
  return std::pair{s, pos + 1};
}

// Type 17's size: megabytes, or kilobytes with bit 15 set; 0x7FFF sends to the extended size
// (megabytes, from SMBIOS 2.7); 0 is an empty slot and 0xFFFF an unknown size.
std::optional<uint64_t> memoryDeviceBytes(const Structure& s) {
  const auto size = s.word(0x0C);
  if (!size || *size == 0 || *size == 0xFFFF) return std::nullopt;
  if (*size == 0x7FFF) {
    const auto extended = s.dword(0x1C);
    if (!extended) return std::nullopt;
    return uint64_t{*extended & 0x7FFFFFFF} << 20;
  }
  if (*size & 0x8000) return uint64_t{*size & 0x7FFF} << 10;
  return uint64_t{*size} << 20;
}

constexpr uint8_t kSocketPopulated = 0x40;  // type 4's status byte

}  // namespace

SmbiosFacts readSmbiosTable(std::span<const uint8_t> table) {
  SmbiosFacts facts;
  uint64_t memory = 0;
  bool anyMemory = false;
  uint32_t packages = 0, cores = 0, threads = 0;
  bool counted = true;  // every populated processor gave its counts
  for (size_t at = 0;;) {
    auto next = structureAt(table, at);
    if (!next) break;
    const Structure& s = next->first;
    at = next->second;
    if (s.type == kEndOfTable) break;
    if (s.type == kMemoryDevice) {
      if (auto bytes = memoryDeviceBytes(s)) {
        memory += *bytes;
        anyMemory = true;
      }
    } else if (s.type == kProcessor) {
      const auto status = s.byte(0x18);
      if (!status || !(*status & kSocketPopulated)) continue;
      if (!facts.processorVersion) {
        if (auto version = s.string(0x10)) facts.processorVersion = std::string(tvx::trimEnd(*version, tvx::kBlanks));
        if (auto speed = s.word(0x14); speed && *speed != 0) facts.processorMaxMHz = *speed;
      }
      const auto coreCount = s.byte(0x23);
      const auto threadCount = s.byte(0x25);
      if (!coreCount || !threadCount || *coreCount == 0 || *threadCount == 0) counted = false;
      ++packages;
      cores += coreCount.value_or(0);
      threads += threadCount.value_or(0);
    }
  }
  if (anyMemory) facts.memoryBytes = memory;
  if (packages > 0 && counted) {
    facts.packages = packages;
    facts.cores = cores;
    facts.threads = threads;
  }
  return facts;
}

}  // namespace tvx::os::snapshot
