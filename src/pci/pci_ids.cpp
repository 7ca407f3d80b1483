// SPDX-License-Identifier: MIT
// The out-of-line parts of the pci.ids reader: refilling the line buffer, the reasons for refused
// lines, and storing the lines' names in the two tables.
#include "pci/pci_ids.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <memory>
#include <optional>
#include <type_traits>
#include <utility>

#include "foundation/utf8.h"

namespace tvx::pci {

// --- Line pieces ---------------------------------------------------------------------------------

LinePieces::LinePieces(std::istream& in, size_t pieceLimit, size_t blockSize)
    : in_(in),
      pieceLimit_(std::max<size_t>(pieceLimit, 1)),
      blockSize_(std::max(blockSize, pieceLimit_)),
      buffer_(blockSize_ + pieceLimit_) {}

std::optional<std::string_view> LinePieces::nextAfterRefill() {
  while (true) {
    const size_t available = end_ - begin_;
    const size_t window = std::min(available, pieceLimit_);
    const char* start = buffer_.data() + begin_;
    if (const void* lf = window ? std::memchr(start, '\n', window) : nullptr) {
      const auto length = static_cast<size_t>(static_cast<const char*>(lf) - start) + 1;
      begin_ += length;
      return std::string_view(start, length);
    }
    // No line feed within a whole piece: the line goes on, and this piece is full.
    if (window == pieceLimit_ || (exhausted_ && available > 0)) {
      begin_ += window;
      return std::string_view(start, window);
    }
    if (exhausted_ || !refill()) {
      if (end_ == begin_) return std::nullopt;
    }
  }
}

bool LinePieces::refill() {
  const size_t unread = end_ - begin_;
  if (begin_ > 0 && unread > 0) std::memmove(buffer_.data(), buffer_.data() + begin_, unread);
  begin_ = 0;
  end_ = unread;
  const auto got =
      in_.rdbuf() ? in_.rdbuf()->sgetn(buffer_.data() + end_, static_cast<std::streamsize>(blockSize_)) : 0;
  if (got <= 0) {
    exhausted_ = true;
    return false;
  }
  end_ += static_cast<size_t>(got);
  return true;
}

// --- Lines ---------------------------------------------------------------------------------------

const char* refusalReason(LineVerdict verdict) {
  switch (verdict) {
    case LineVerdict::DeviceWithoutVendor:
      return "device line before the first vendor line";
    case LineVerdict::SubsystemWithoutDevice:
      return "subsystem line before the first device line of its vendor";
    case LineVerdict::NotAClassLine:
      return "neither a class nor a subclass line in the class section";
    default:
      return nullptr;
  }
}

// --- Tables --------------------------------------------------------------------------------------

const WantedIDs::Group* WantedIDs::find(const Groups& groups, int64_t id) {
  auto it = groups.find(Number::sint64(id));
  return it == groups.end() ? nullptr : &it->second;
}

void WantedIDs::add(Groups& groups, const Number& id, const Number& inner) {
  // A NaN equals no identifier of the file and has no place in an ordered set.
  auto isNaN = [](const Number& n) { return n.isFloating() && std::isnan(n.doubleValue()); };
  if (isNaN(id)) return;
  Group& group = groups[id];
  if (!isNaN(inner)) group.inner.insert(inner);
}

void WantedIDs::add(const Number& vendor, const Number& device, const Number& pciclass, const Number& subclass) {
  add(vendors_, vendor, device);
  add(classes_, pciclass, subclass);
}

void WantedIDs::addVendor(const Number& vendor) { vendors_.try_emplace(vendor); }

namespace {

// Keeps the lines' names in the tables. The last vendor or class line decides where the lines
// below it go; with a wanted list, lines nobody asked for are passed over.
class TableBuilder {
 public:
  explicit TableBuilder(const WantedIDs* only) : only_(only) {}

  void add(const PciIdsLine& line) {
    switch (line.verdict) {
      case LineVerdict::Vendor:
        start(tables_.vendors, line, only_ ? only_->vendor(line.id()) : nullptr, &pciVendor::devices);
        break;
      case LineVerdict::Subsystem:
        addSubsystem(line);
        break;
      case LineVerdict::Class:
        start(tables_.classes, line, only_ ? only_->pciclass(line.id()) : nullptr, &pciClass::subClasses);
        break;
      case LineVerdict::Device:
      case LineVerdict::Subclass:
        addInner(line);
        break;
      default:
        break;
    }
  }

  PciIdsTables take() && { return std::move(tables_); }

 private:
  // A vendor or class line: a new entry with an empty inner table, replacing an earlier one.
  template <class Table, class Entry>
  void start(Table& table, const PciIdsLine& line, const WantedIDs::Group* wanted,
             std::shared_ptr<pciNameTable> (Entry::*innerOf)() const) {
    inner_ = nullptr;
    subsystems_ = nullptr;
    device_.reset();
    wantedInner_ = wanted;
    if (only_ && !wanted) return;
    auto entry = Entry::create(tvx::decodeUtf8Lossy(line.name()));
    inner_ = ((*entry).*innerOf)();
    if constexpr (std::is_same_v<Entry, pciVendor>) subsystems_ = entry->subsystems();
    table.insert_or_assign(Number::sint64(line.id()), std::move(entry));
  }

  void addInner(const PciIdsLine& line) {
    device_.reset();
    if (!inner_) return;
    const int64_t id = line.id();
    if (wantedInner_ && !wantedInner_->wants(id)) return;
    if (line.verdict == LineVerdict::Device) device_ = id;
    inner_->insert_or_assign(Number::sint64(id), tvx::decodeUtf8Lossy(line.name()));
  }

  // A subsystem of the last device, kept where that device was.
  void addSubsystem(const PciIdsLine& line) {
    if (!subsystems_ || !device_) return;
    subsystems_->insert_or_assign(pciVendor::subsystemKey(*device_, line.id(), line.subDevice()),
                                  tvx::decodeUtf8Lossy(line.name()));
  }

  const WantedIDs* only_;
  PciIdsTables tables_;
  std::shared_ptr<pciNameTable> inner_;            // where device or subclass lines go; null: nowhere
  std::shared_ptr<pciNameTable> subsystems_;       // where the vendor's subsystem lines go
  std::optional<int64_t> device_;                  // the kept device the subsystem lines are under
  const WantedIDs::Group* wantedInner_ = nullptr;  // which of them are wanted; null: all
};

}  // namespace

PciIdsTables parsePciIds(std::istream& in, const WantedIDs* only, std::vector<Refusal>* refused) {
  TableBuilder builder(only);
  forEachPciIdsLine(in, [&](const PciIdsLine& line, size_t read) {
    builder.add(line);
    if (!refused) return;
    if (const char* reason = refusalReason(line.verdict)) refused->push_back(Refusal::atLine(read, reason));
  });
  return std::move(builder).take();
}

}  // namespace tvx::pci
