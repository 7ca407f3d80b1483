// SPDX-License-Identifier: MIT
// The pci.ids database: reading its lines as a fixed line buffer hands them over, telling what
// each line holds, and filling the two name tables from them — every name, or only the names of
// the identifiers a caller asks for (the devices of this machine need a few dozen of the file's
// tens of thousands). The line reader and the parser are inline: they run for every line of a
// large file, and most lines are passed over after a byte or two.
//
// The layout is the one the "Syntax:" lines of the file's own header comment give: vendors with
// their devices (one tab) and subsystems (two tabs), then, from the first "C" line on, classes
// with their subclasses (one tab) and programming interfaces (two tabs).
#pragma once

#include <tarvex/pci.h>

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <istream>
#include <map>
#include <optional>
#include <set>
#include <string_view>
#include <vector>

#include "foundation/result.h"
#include "foundation/text_scan.h"

namespace tvx::pci {

// --- Line pieces ---------------------------------------------------------------------------------

// Reading a stream line by line the way a fixed line buffer does: each piece is at most
// `pieceLimit` bytes and ends with its line feed when the line fits, so a longer line comes in
// several pieces and a last line without a line feed keeps all its bytes. Nothing else is
// changed: carriage returns and zero bytes stay. The stream is read in blocks larger than a
// piece, and no piece is copied.
class LinePieces {
 public:
  explicit LinePieces(std::istream& in, size_t pieceLimit, size_t blockSize = size_t{64} * 1024);

  // The next piece; nothing once the stream is exhausted. The view stays valid until the next call.
  [[nodiscard]] std::optional<std::string_view> next() {
    // The common case, inline: a whole line with its line feed is in the buffer.
    const size_t window = std::min(end_ - begin_, pieceLimit_);
    const char* start = buffer_.data() + begin_;
    if (const void* lf = window ? std::memchr(start, '\n', window) : nullptr) {
      const auto length = static_cast<size_t>(static_cast<const char*>(lf) - start) + 1;
      begin_ += length;
      return std::string_view(start, length);
    }
    return nextAfterRefill();
  }

 private:
  // A piece that needs more bytes read, or a line longer than a piece, or the end.
  std::optional<std::string_view> nextAfterRefill();
  // Moves the unread bytes to the front and reads more after them; false when nothing came.
  bool refill();

  std::istream& in_;
  size_t pieceLimit_;
  size_t blockSize_;
  std::vector<char> buffer_;
  size_t begin_ = 0;  // the first unread byte
  size_t end_ = 0;    // one past the last byte read
  bool exhausted_ = false;
};

// The longest piece of a line handed over at once: a 2048-byte buffer less its terminating zero.
inline constexpr size_t kLinePieceLimit = 2047;

// --- Lines ---------------------------------------------------------------------------------------

// What one line is.
enum class LineVerdict : uint8_t {
  Comment,               // "#" first
  TooShort,              // four bytes or fewer, its line feed counted
  Vendor,                // a vendor: ID and name
  Device,                // a device of the last vendor: ID and name
  Subsystem,             // two tabs in the vendor section: a subsystem of the last device
  Backslash,             // a vendor-section line beginning with "\": not kept
  Class,                 // a base class: ID and name
  Subclass,              // a subclass of the last class: ID and name
  ProgrammingInterface,  // two tabs in the class section: not kept
  // Refused: the line looks like data but cannot be placed.
  DeviceWithoutVendor,     // a device line before any vendor line
  SubsystemWithoutDevice,  // a subsystem line before any device line of its vendor
  NotAClassLine,           // after the first class line, a line that is no class or subclass line
};

// Why a verdict refuses its line; nullptr for the verdicts that do not.
[[nodiscard]] const char* refusalReason(LineVerdict verdict);

// One line as the parser sees it. Identifier and name are read only when asked for: most lines
// of a large file are passed over by what they are, without either.
struct PciIdsLine {
  LineVerdict verdict = LineVerdict::Comment;
  // For vendor, device, subsystem, class and subclass lines: the line from the identifier's
  // offset (a subsystem's vendor), and from the name's offset (empty when the line ends before it).
  std::string_view idText;
  std::string_view nameText;
  // For subsystem lines: the line from the subsystem device's offset.
  std::string_view subDeviceText;

  // The leading hexadecimal number at the identifier's offset.
  [[nodiscard]] int64_t id() const { return tvx::leadingHexNumber(idText); }
  // A subsystem line's device ID.
  [[nodiscard]] int64_t subDevice() const { return tvx::leadingHexNumber(subDeviceText); }
  // The name's bytes, not yet decoded: without the spaces and tabs that lead it, with trailing
  // blanks and a carriage return.
  [[nodiscard]] std::string_view name() const { return tvx::trimStart(nameText, tvx::kBlanks); }
};

// Tells what each line of one file holds; it remembers the section it is in and whether a vendor
// line came yet.
class PciIdsLineParser {
 public:
  // One piece, with its line feed if it has one. The name refers into the piece.
  [[nodiscard]] PciIdsLine parse(std::string_view piece);

 private:
  PciIdsLine vendorSectionLine(std::string_view line);
  PciIdsLine classSectionLine(std::string_view line);

  bool classSection_ = false;
  bool haveVendor_ = false;
  bool haveDevice_ = false;  // of the last vendor
};

namespace detail {

// Where the identifier and the name of each kind of line begin, as the header's syntax lines put
// them: "8086  Intel", "\t0166  Name", "C 03  Display", "\t00  VGA".
inline constexpr size_t kVendorIDAt = 0, kVendorNameAt = 4;
inline constexpr size_t kTabbedIDAt = 1, kTabbedNameAt = 5;  // device and subclass lines
inline constexpr size_t kClassIDAt = 2, kClassNameAt = 6;
// "\t\t106b 0101  Name": the subsystem's vendor, its device, its name.
inline constexpr size_t kSubVendorAt = 2, kSubDeviceAt = 7, kSubsystemNameAt = 13;

inline PciIdsLine named(LineVerdict verdict, std::string_view line, size_t idAt, size_t nameAt) {
  auto from = [&](size_t offset) { return offset < line.size() ? line.substr(offset) : std::string_view(); };
  return {verdict, from(idAt), from(nameAt), {}};
}

}  // namespace detail

inline PciIdsLine PciIdsLineParser::parse(std::string_view piece) {
  if (!piece.empty() && piece.front() == '#') return {LineVerdict::Comment, {}, {}, {}};
  if (piece.size() <= 4) return {LineVerdict::TooShort, {}, {}, {}};
  if (piece.back() == '\n') piece.remove_suffix(1);
  // The first class line switches to the class section for the rest of the file.
  if (piece.front() == 'C') classSection_ = true;
  return classSection_ ? classSectionLine(piece) : vendorSectionLine(piece);
}

// `line` holds at least four bytes here.
inline PciIdsLine PciIdsLineParser::vendorSectionLine(std::string_view line) {
  if (line[0] == '\t') {
    if (line[1] == '\t') {
      if (!haveDevice_) return {LineVerdict::SubsystemWithoutDevice, {}, {}, {}};
      auto subsystem = detail::named(LineVerdict::Subsystem, line, detail::kSubVendorAt, detail::kSubsystemNameAt);
      if (detail::kSubDeviceAt < line.size()) subsystem.subDeviceText = line.substr(detail::kSubDeviceAt);
      return subsystem;
    }
    if (!haveVendor_) return {LineVerdict::DeviceWithoutVendor, {}, {}, {}};
    haveDevice_ = true;
    return detail::named(LineVerdict::Device, line, detail::kTabbedIDAt, detail::kTabbedNameAt);
  }
  if (line[0] == '\\') return {LineVerdict::Backslash, {}, {}, {}};
  haveVendor_ = true;
  haveDevice_ = false;
  return detail::named(LineVerdict::Vendor, line, detail::kVendorIDAt, detail::kVendorNameAt);
}

inline PciIdsLine PciIdsLineParser::classSectionLine(std::string_view line) {
  if (line[0] == '\t') {
    // The class section begins with a class line, so a subclass line always has its class.
    if (line[1] == '\t') return {LineVerdict::ProgrammingInterface, {}, {}, {}};
    return detail::named(LineVerdict::Subclass, line, detail::kTabbedIDAt, detail::kTabbedNameAt);
  }
  if (line[0] != 'C') return {LineVerdict::NotAClassLine, {}, {}, {}};
  return detail::named(LineVerdict::Class, line, detail::kClassIDAt, detail::kClassNameAt);
}

// Hands every line of the stream, in order, to handle(const PciIdsLine&, size_t read), where
// read counts the pieces read so far (a line longer than a piece is several reads).
template <class Handle>
void forEachPciIdsLine(std::istream& in, Handle&& handle) {
  PciIdsLineParser parser;
  LinePieces pieces(in, kLinePieceLimit);
  size_t read = 0;
  while (auto piece = pieces.next()) handle(parser.parse(*piece), ++read);
}

// --- Tables --------------------------------------------------------------------------------------

// The two name tables of one database. Whether all names are kept or only the wanted ones, the
// whole file is read, and a later entry with the same identifier replaces the earlier one.
struct PciIdsTables {
  pciClassTable classes;
  pciVendorTable vendors;
};

// The identifiers whose names are wanted: vendors with the devices wanted of each (and the
// subsystems of those devices), classes with their subclasses. Identifiers compare by numeric value, as the tables'
// keys do; ordered sets, so that a machine of many devices costs a logarithm per device, not a search of all the
// others.
class WantedIDs {
 public:
  void add(const tvx::Number& vendor, const tvx::Number& device, const tvx::Number& pciclass,
           const tvx::Number& subclass);
  // A vendor whose name alone is wanted: a subsystem's vendor.
  void addVendor(const tvx::Number& vendor);

  struct Group {
    std::set<tvx::Number> inner;
    [[nodiscard]] bool wants(int64_t innerID) const { return inner.count(tvx::Number::sint64(innerID)) > 0; }
  };
  [[nodiscard]] const Group* vendor(int64_t id) const { return find(vendors_, id); }
  [[nodiscard]] const Group* pciclass(int64_t id) const { return find(classes_, id); }

 private:
  using Groups = std::map<tvx::Number, Group>;
  static const Group* find(const Groups& groups, int64_t id);
  static void add(Groups& groups, const tvx::Number& id, const tvx::Number& inner);

  Groups vendors_;
  Groups classes_;
};

// Reads a whole database from the stream. With `only`, the tables hold just the wanted names.
// Each refused line is noted when `refused` is given, with its refusalReason and as its line the
// read it was (1 = the first piece read; a line longer than a piece is read as several).
[[nodiscard]] PciIdsTables parsePciIds(std::istream& in, const WantedIDs* only = nullptr,
                                       std::vector<Refusal>* refused = nullptr);

}  // namespace tvx::pci
