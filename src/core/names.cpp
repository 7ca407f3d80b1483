// SPDX-License-Identifier: MIT
// Names and texts of values: the library's own identification text and version number, the
// display names of its enumerations and the device-colour table (<tarvex/names.h>, built before
// main and only read afterwards: a lookup never adds an entry), and TVX_Common's conversions
// between values and texts, with the Mac family rules, the version-text parser and the preferred
// language. One file, so that a name and the conversions that hand it out are read side by side.
#include "core/names.h"

#include <tarvex/common.h>
#include <tarvex/names.h>
#include <tarvex/string_additions.h>
#include <tarvex/version.h>

#include <algorithm>
#include <cstdint>

#include "foundation/load_time.h"
#include "foundation/text_scan.h"
#include "foundation/unicode_case.h"
#include "os/process_environment.h"
#include "os/source.h"

// ---- The library's identification -----------------------------------------------------------

const char TarvexVersionString[] = "@(#)PROGRAM:Tarvex  PROJECT:Tarvex-1\n";
const double TarvexVersionNumber = 1.0;

// ---- Name tables ----------------------------------------------------------------------------
// The lookups read these constant arrays; the exported maps are copies of them built before any
// host constructor (foundation/load_time.h).

namespace {

template <class Key, class Mapped>
struct Row {
  Key key;
  Mapped mapped;
};

constexpr Row<std::string_view, TarvexDeviceColor> kColorHexes[] = {
    {"f5f4f7", TarvexDeviceColorF5F4F7}, {"99989b", TarvexDeviceColor99989B}, {"d4c5b3", TarvexDeviceColorD4C5B3},
    {"d7d9d8", TarvexDeviceColorD7D9D8}, {"46abe0", TarvexDeviceColor46ABE0}, {"a1e877", TarvexDeviceColorA1E877},
    {"faf189", TarvexDeviceColorFAF189}, {"fe767a", TarvexDeviceColorFE767A}, {"Unknown", TarvexDeviceColorUnknown},
};

// Value 10 of the family has no name.
constexpr Row<TarvexDeviceFamily, const char*> kFamilyNames[] = {
    {TarvexDeviceFamilyIMac, "iMac"},
    {TarvexDeviceFamilyMacMini, "Mac Mini"},
    {TarvexDeviceFamilyMacPro, "Mac Pro"},
    {TarvexDeviceFamilyMacBook, "MacBook"},
    {TarvexDeviceFamilyMacBookAir, "MacBook Air"},
    {TarvexDeviceFamilyMacBookPro, "MacBook Pro"},
    {TarvexDeviceFamilyXServe, "XServe"},
    {TarvexDeviceFamilyIPhone, "iPhone"},
    {TarvexDeviceFamilyIPad, "iPad"},
    {TarvexDeviceFamilyIPod, "iPod"},
    {TarvexDeviceFamilySimulator, "Simulator"},
    {TarvexDeviceFamilyUnknown, "Unknown"},
};

constexpr Row<TarvexPlatform, const char*> kPlatformNames[] = {
    {TarvexPlatformIOS, "iOS"},
    {TarvexPlatformOSX, "OSX"},
    {TarvexPlatformWatchOS, "watchOS"},
    {TarvexPlatformUnknown, "Unknown"},
};

constexpr Row<TarvexEndianness, const char*> kEndiannessNames[] = {
    {TarvexEndiannessLittle, "Little Endian"},
    {TarvexEndiannessBig, "Big Endian"},
    {TarvexEndiannessUnknown, "Unknown"},
};

constexpr Row<TarvexCPUVendor, const char*> kCPUVendorNames[] = {
    {TarvexCPUVendorIntel, "GenuineIntel"},
    {TarvexCPUVendorAMD, "AuthenticAMD"},
    {TarvexCPUVendorUnknown, "Unknown"},
};

constexpr Row<TarvexCPUArches, const char*> kCPUArchesNames[] = {
    {TarvexCPUArchesX86, "x86"},       {TarvexCPUArchesX86_64, "x86_64"},   {TarvexCPUArchesPPC, "PPC"},
    {TarvexCPUArchesPPC_64, "PPC_64"}, {TarvexCPUArchesI860, "i860"},       {TarvexCPUArchesARM, "ARM"},
    {TarvexCPUArchesARM_64, "ARM_64"}, {TarvexCPUArchesUnknown, "Unknown"},
};

template <class Map, class Key, class Mapped, size_t N>
Map exportedTable(const Row<Key, Mapped> (&rows)[N]) {
  Map table;
  for (const auto& row : rows) table.emplace(typename Map::key_type(row.key), row.mapped);
  return table;
}

template <class Key, class Mapped, size_t N>
const Row<Key, Mapped>* findRow(const Row<Key, Mapped> (&rows)[N], const Key& key) {
  for (const auto& row : rows)
    if (row.key == key) return &row;
  return nullptr;
}

}  // namespace

using ColorTable = std::map<std::optional<std::string>, TarvexDeviceColor, CompareNSString>;

namespace {

tvx::BuiltFirst<ColorTable> colorHexes;
tvx::BuiltFirst<std::map<TarvexDeviceFamily, const char*>> familyNames;
tvx::BuiltFirst<std::map<TarvexPlatform, const char*>> platformNames;
tvx::BuiltFirst<std::map<TarvexEndianness, const char*>> endiannessNames;
tvx::BuiltFirst<std::map<TarvexCPUVendor, const char*>> cpuVendorNames;
tvx::BuiltFirst<std::map<TarvexCPUArches, const char*>> cpuArchesNames;

TVX_BUILDS_FIRST void buildExportedTables() {
  colorHexes.build(exportedTable<ColorTable>(kColorHexes));
  familyNames.build(exportedTable<std::map<TarvexDeviceFamily, const char*>>(kFamilyNames));
  platformNames.build(exportedTable<std::map<TarvexPlatform, const char*>>(kPlatformNames));
  endiannessNames.build(exportedTable<std::map<TarvexEndianness, const char*>>(kEndiannessNames));
  cpuVendorNames.build(exportedTable<std::map<TarvexCPUVendor, const char*>>(kCPUVendorNames));
  cpuArchesNames.build(exportedTable<std::map<TarvexCPUArches, const char*>>(kCPUArchesNames));
}

}  // namespace

constinit const ColorTable& TarvexDeviceColorHexesReverse = colorHexes.object;
constinit const std::map<TarvexDeviceFamily, const char*>& TarvexDeviceFamilyStrings = familyNames.object;
constinit const std::map<TarvexPlatform, const char*>& TarvexPlatformStrings = platformNames.object;
constinit const std::map<TarvexEndianness, const char*>& TarvexEndiannessStrings = endiannessNames.object;
constinit const std::map<TarvexCPUVendor, const char*>& TarvexCPUVendorStrings = cpuVendorNames.object;
constinit const std::map<TarvexCPUArches, const char*>& TarvexCPUArchesStrings = cpuArchesNames.object;

// ---- The Mac family rules -------------------------------------------------------------------
// The containment tests ignore case, like the platform's; the two whole-text tests compare the
// lower-cased text exactly.

namespace tvx::core {

std::optional<TarvexDeviceFamily> macFamilyOf(std::string_view lowered) {
  if (!containsString(lowered, "mac")) return std::nullopt;
  if (lowered == "imac") return TarvexDeviceFamilyIMac;
  if (containsString(lowered, "air")) return TarvexDeviceFamilyMacBookAir;
  // "pro" with "book" before "mini" and "pro" alone: a MacBook Pro is not a Mac Pro.
  if (containsString(lowered, "pro") && containsString(lowered, "book")) return TarvexDeviceFamilyMacBookPro;
  if (containsString(lowered, "mini")) return TarvexDeviceFamilyMacMini;
  if (containsString(lowered, "pro")) return TarvexDeviceFamilyMacPro;
  if (containsString(lowered, "macbook")) return TarvexDeviceFamilyMacBook;
  return std::nullopt;
}

}  // namespace tvx::core

// ---- Conversions between values and texts ---------------------------------------------------

namespace {

// A value above the bound, or one without an entry, has no name. Each bound stops short of the
// enumeration's Unknown value.
template <class Enum, size_t N>
std::optional<std::string> nameOf(const Row<Enum, const char*> (&table)[N], Enum value, Enum bound) {
  if (value > bound) return std::nullopt;
  const auto* row = findRow(table, value);
  if (!row) return std::nullopt;
  return tvx::stringWithSTDString(row->mapped);
}

std::optional<std::string> lowered(const std::optional<std::string>& text) {
  return text ? tvx::lowercased(*text) : std::nullopt;
}

// A version part's reading: leading blanks and a plus sign skipped, then decimal digits up to the
// first other character; 0 without digits in front, the largest value when they overflow it.
// Unlike a leading number, a part may not begin with line breaks or a second sign, and a negative
// part is 0; digits too many for 64 bits give the largest value, also behind a minus sign.
int64_t versionPart(std::string_view part) {
  part = tvx::trimStart(part, tvx::kBlanks);
  if (part.starts_with('+')) part.remove_prefix(1);
  if (part.empty() || (part.front() != '-' && !tvx::isDecimalDigit(part.front()))) return 0;
  const auto number = tvx::scanLeadingNumber(part, 10);
  if (number.clamped) return INT64_MAX;
  return std::max<int64_t>(number.value, 0);
}

}  // namespace

std::optional<std::string> TVX_Common::platformToString(TarvexPlatform platform) {
  return nameOf(kPlatformNames, platform, TarvexPlatformWatchOS);
}

std::optional<std::string> TVX_Common::familyToString(TarvexDeviceFamily family) {
  return nameOf(kFamilyNames, family, TarvexDeviceFamilySimulator);
}

std::optional<std::string> TVX_Common::endiannessToString(TarvexEndianness endianness) {
  return nameOf(kEndiannessNames, endianness, TarvexEndiannessBig);
}

std::optional<std::string> TVX_Common::cpuVendorToString(TarvexCPUVendor vendor) {
  return nameOf(kCPUVendorNames, vendor, TarvexCPUVendorAMD);
}

std::optional<std::string> TVX_Common::cpuArchToString(TarvexCPUArches arch) {
  return nameOf(kCPUArchesNames, arch, TarvexCPUArchesARM_64);
}

TarvexPlatform TVX_Common::stringToPlatform(const std::optional<std::string>& text) {
  auto lower = lowered(text);
  if (!lower) return TarvexPlatformUnknown;
  if (tvx::containsString(*lower, "i")) return TarvexPlatformIOS;
  if (tvx::containsString(*lower, "x")) return TarvexPlatformOSX;
  return TarvexPlatformUnknown;
}

TarvexDeviceFamily TVX_Common::stringToFamily(const std::optional<std::string>& text) {
  auto lower = lowered(text);
  if (!lower) return TarvexDeviceFamilyUnknown;
  if (auto mac = tvx::core::macFamilyOf(*lower)) return *mac;
  if (*lower == "iphone") return TarvexDeviceFamilyIPhone;
  if (*lower == "ipad") return TarvexDeviceFamilyIPad;
  if (*lower == "ipod") return TarvexDeviceFamilyIPod;
  if (*lower == "xserve") return TarvexDeviceFamilyXServe;
  if (*lower == "simulator") return TarvexDeviceFamilySimulator;
  return TarvexDeviceFamilyUnknown;
}

TarvexOSVersion TVX_Common::osVersionFromString(const std::optional<std::string>& text) {
  TarvexOSVersion version{0, 0, 0};
  if (!text) return version;
  int64_t* fields[] = {&version.major, &version.minor, &version.patch};
  size_t index = 0;
  for (auto part : tvx::split(*text, ".")) {
    if (index == std::size(fields)) break;
    *fields[index++] = versionPart(part);
  }
  return version;
}

std::optional<std::string> TVX_Common::userPreferredLanguages() {
  auto defaults = tvx::os::activeSource()->userDefaults;
  if (!defaults) return std::nullopt;
  auto languages = defaults->objectForKey(tvx::os::kAppleLanguagesKey);
  const tvx::Array* list = languages ? languages->asArray() : nullptr;
  if (!list || list->empty()) return std::nullopt;
  const std::string* first = list->front().asString();
  return first ? std::optional(*first) : std::nullopt;
}

TarvexDeviceColor colorFromString(const std::optional<std::string>& hex) {
  const auto* row = hex ? findRow(kColorHexes, std::string_view(*hex)) : nullptr;
  return row ? row->mapped : TarvexDeviceColorNone;
}

bool colorDoesNotExists(const std::optional<std::string>& hex) {
  return !hex || !findRow(kColorHexes, std::string_view(*hex));
}
