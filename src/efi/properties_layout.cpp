// SPDX-License-Identifier: MIT
// Writing the device-properties layout and reading it back. The writer computes every length from
// the pieces themselves, so a block's length, the name and value lengths and the total always
// agree with what follows them. The reader reads through a cursor limited to the current
// enclosing piece (the whole string, then one device block), so no field can reach into the next
// block or past the end, and it names the byte offset of the first fault it meets.
#include "efi/properties_layout.h"

#include <string>
#include <utility>

#include "efi/text_encodings.h"

namespace tvx::efi {

// --- Writing -------------------------------------------------------------------------------------

namespace {

void appendU16(std::vector<uint8_t>& out, uint16_t v) {
  out.push_back(static_cast<uint8_t>(v & 0xFF));
  out.push_back(static_cast<uint8_t>(v >> 8));
}

void appendU32(std::vector<uint8_t>& out, uint32_t v) {
  for (int shift = 0; shift < 32; shift += 8) out.push_back(static_cast<uint8_t>((v >> shift) & 0xFF));
}

void putU32(std::vector<uint8_t>& out, size_t at, uint32_t v) {
  for (size_t i = 0; i < 4; ++i) out[at + i] = static_cast<uint8_t>((v >> (8 * i)) & 0xFF);
}

void appendNode(std::vector<uint8_t>& out, uint8_t type, uint8_t subtype, const std::vector<uint8_t>& data) {
  out.push_back(type);
  out.push_back(subtype);
  appendU16(out, static_cast<uint16_t>(kNodeHeaderSize + data.size()));
  out.insert(out.end(), data.begin(), data.end());
}

// A name as UTF-16LE with its terminating NUL unit, behind its length (the length field counted).
void appendName(std::vector<uint8_t>& out, const std::string& name) {
  std::vector<uint8_t> units = utf16leFromUtf8(name);
  units.push_back(0);
  units.push_back(0);
  appendU32(out, static_cast<uint32_t>(kLengthFieldSize + units.size()));
  out.insert(out.end(), units.begin(), units.end());
}

void appendBlock(std::vector<uint8_t>& out, const Device& device) {
  const size_t start = out.size();
  appendU32(out, 0);  // the block length, filled in once the block is written
  appendU32(out, static_cast<uint32_t>(device.properties.size()));
  for (const PathNode& node : device.path) appendNode(out, node.type, node.subtype, node.data);
  appendNode(out, kEndNodeType, kEndEntireSubtype, {});
  for (const Property& property : device.properties) {
    appendName(out, property.name);
    appendU32(out, static_cast<uint32_t>(kLengthFieldSize + property.value.size()));
    out.insert(out.end(), property.value.begin(), property.value.end());
  }
  putU32(out, start, static_cast<uint32_t>(out.size() - start));
}

}  // namespace

PathNode acpiNode(uint32_t pnpNumber, uint32_t uid) {
  PathNode node{kAcpiNodeType, kAcpiNodeSubtype, {}};
  appendU32(node.data, eisaPnpId(pnpNumber));
  appendU32(node.data, uid);
  return node;
}

PathNode pciNode(uint8_t function, uint8_t device) {
  return PathNode{kPciNodeType, kPciNodeSubtype, {function, device}};
}

std::vector<uint8_t> integerBytes(int64_t value, size_t width) {
  const auto bits = static_cast<uint64_t>(value);
  std::vector<uint8_t> bytes;
  for (size_t i = 0; i < width && i < 8; ++i) bytes.push_back(static_cast<uint8_t>((bits >> (8 * i)) & 0xFF));
  return bytes;
}

std::vector<uint8_t> writeLayout(const std::vector<Device>& devices) {
  std::vector<uint8_t> out;
  appendU32(out, 0);  // the total length, filled in last
  appendU32(out, kLayoutVersion);
  appendU32(out, static_cast<uint32_t>(devices.size()));
  for (const Device& device : devices) appendBlock(out, device);
  putU32(out, 0, static_cast<uint32_t>(out.size()));
  return out;
}

std::optional<std::vector<uint8_t>> pathBytes(const std::vector<PathNode>& path) {
  std::vector<uint8_t> out;
  for (const PathNode& node : path) {
    if (node.data.size() > 0xFFFF - kNodeHeaderSize) return std::nullopt;
    appendNode(out, node.type, node.subtype, node.data);
  }
  appendNode(out, kEndNodeType, kEndEntireSubtype, {});
  return out;
}

std::string stringWithDevices(const std::vector<Device>& devices) { return hexFromBytes(writeLayout(devices)); }

// --- Reading -------------------------------------------------------------------------------------

namespace {

Refusal faultAt(size_t offset, std::string reason) { return Refusal::atOffset(offset, std::move(reason)); }

class Cursor {
 public:
  Cursor(std::span<const uint8_t> bytes, size_t pos, size_t limit) : bytes_(bytes), pos_(pos), limit_(limit) {}

  size_t pos() const { return pos_; }
  size_t left() const { return limit_ - pos_; }

  // Little-endian integer of `width` bytes; the caller has checked that they are there.
  uint32_t take(size_t width) {
    uint32_t v = 0;
    for (size_t i = 0; i < width; ++i) v |= static_cast<uint32_t>(bytes_[pos_ + i]) << (8 * i);
    pos_ += width;
    return v;
  }
  std::span<const uint8_t> takeBytes(size_t count) {
    auto piece = bytes_.subspan(pos_, count);
    pos_ += count;
    return piece;
  }

 private:
  std::span<const uint8_t> bytes_;
  size_t pos_;
  size_t limit_;
};

Result<void> need(const Cursor& c, size_t count, const char* what) {
  if (c.left() >= count) return {};
  return faultAt(c.pos(), std::string(what) + " needs " + std::to_string(count) + " bytes, only " +
                              std::to_string(c.left()) + " left");
}

// The nodes up to the end node, which must come before the block's end.
Result<void> readPath(Cursor& c, std::vector<PathNode>& path) {
  for (;;) {
    const size_t start = c.pos();
    if (auto f = need(c, kNodeHeaderSize, "a device-path node"); !f.ok()) return f;
    const auto type = static_cast<uint8_t>(c.take(1));
    const auto subtype = static_cast<uint8_t>(c.take(1));
    const uint32_t length = c.take(2);
    if (length < kNodeHeaderSize)
      return faultAt(start, "device-path node length " + std::to_string(length) + " is below its 4 header bytes");
    if (length - kNodeHeaderSize > c.left())
      return faultAt(start, "device-path node of " + std::to_string(length) + " bytes runs past its block");
    auto data = c.takeBytes(length - kNodeHeaderSize);
    // Old firmware and tools closed paths with the type 0xFF; gfxutil reads those too.
    if ((type == kEndNodeType || type == kOldEndNodeType) && subtype == kEndEntireSubtype) return {};
    path.push_back(PathNode{type, subtype, std::vector<uint8_t>(data.begin(), data.end())});
  }
}

// A length field that counts itself: at least `minimum` and within what is left.
Result<void> readLength(Cursor& c, uint32_t minimum, const char* what, uint32_t& length) {
  const size_t start = c.pos();
  if (auto f = need(c, kLengthFieldSize, what); !f.ok()) return f;
  length = c.take(kLengthFieldSize);
  if (length < minimum)
    return faultAt(start, std::string(what) + " " + std::to_string(length) + " is below the least possible " +
                              std::to_string(minimum));
  if (length - kLengthFieldSize > c.left())
    return faultAt(start, std::string(what) + " " + std::to_string(length) + " runs past its block");
  return {};
}

Result<void> readProperty(Cursor& c, Property& property) {
  const size_t nameStart = c.pos();
  uint32_t nameLength = 0;
  // The smallest name is the empty one: its NUL unit behind the length field.
  if (auto f = readLength(c, kLengthFieldSize + 2, "name length", nameLength); !f.ok()) return f;
  if (nameLength % 2 != 0)
    return faultAt(nameStart, "name length " + std::to_string(nameLength) + " is odd: UTF-16 names take whole units");
  auto units = c.takeBytes(nameLength - kLengthFieldSize);
  if (units[units.size() - 2] != 0 || units[units.size() - 1] != 0)
    return faultAt(nameStart, "name has no terminating NUL");
  property.name = utf8FromUtf16le(units.first(units.size() - 2));

  uint32_t valueLength = 0;
  if (auto f = readLength(c, kLengthFieldSize, "value length", valueLength); !f.ok()) return f;
  auto value = c.takeBytes(valueLength - kLengthFieldSize);
  property.value.assign(value.begin(), value.end());
  return {};
}

Result<void> readBlock(std::span<const uint8_t> bytes, Cursor& outer, Device& device) {
  const size_t start = outer.pos();
  if (auto f = need(outer, kBlockHeaderSize, "a device block's header"); !f.ok()) return f;
  const uint32_t blockLength = outer.take(4);
  if (blockLength < kBlockHeaderSize)
    return faultAt(start, "block length " + std::to_string(blockLength) + " is below its 8 header bytes");
  if (blockLength - kLengthFieldSize > outer.left())
    return faultAt(start, "block length " + std::to_string(blockLength) + " runs past the end of the string");
  Cursor c(bytes, outer.pos(), start + blockLength);
  const uint32_t propertyCount = c.take(4);

  if (auto f = readPath(c, device.path); !f.ok()) return f;
  for (uint32_t i = 0; i < propertyCount; ++i) {
    if (c.left() == 0)
      return faultAt(c.pos(), "the block ends after " + std::to_string(i) + " of its " + std::to_string(propertyCount) +
                                  " properties");
    Property property;
    if (auto f = readProperty(c, property); !f.ok()) return f;
    device.properties.push_back(std::move(property));
  }
  if (c.left() != 0) return faultAt(c.pos(), std::to_string(c.left()) + " bytes follow the last property of the block");
  outer.takeBytes(blockLength - kLengthFieldSize);
  return {};
}

}  // namespace

Result<std::vector<Device>> decodeLayout(std::span<const uint8_t> bytes) {
  Cursor c(bytes, 0, bytes.size());
  if (auto f = need(c, kHeaderSize, "the header"); !f.ok()) return std::move(f).refusal();
  const uint32_t total = c.take(4);
  const uint32_t version = c.take(4);
  const uint32_t count = c.take(4);
  if (total != bytes.size())
    return faultAt(0, "total length " + std::to_string(total) + " differs from the " + std::to_string(bytes.size()) +
                          " bytes given");
  if (version != kLayoutVersion) return faultAt(4, "version " + std::to_string(version) + " is not 1");
  std::vector<Device> devices;
  for (uint32_t i = 0; i < count; ++i) {
    if (c.left() == 0)
      return faultAt(c.pos(),
                     "the string ends after " + std::to_string(i) + " of its " + std::to_string(count) + " devices");
    Device device;
    if (auto f = readBlock(bytes, c, device); !f.ok()) return std::move(f).refusal();
    devices.push_back(std::move(device));
  }
  if (c.left() != 0) return faultAt(c.pos(), std::to_string(c.left()) + " bytes follow the last device block");
  return devices;
}

std::optional<std::vector<PathNode>> pathFromBytes(std::span<const uint8_t> bytes, std::string* error) {
  Cursor c(bytes, 0, bytes.size());
  std::vector<PathNode> path;
  auto read = readPath(c, path);
  if (read.ok() && c.left() != 0) read = faultAt(c.pos(), std::to_string(c.left()) + " bytes follow the end node");
  if (read.ok()) return path;
  if (error) *error = "byte " + std::to_string(read.refusal().offset.value_or(0)) + ": " + read.refusal().message;
  return std::nullopt;
}

std::string DecodeError::message() const {
  return (where == Where::TextCharacter ? "character " : "byte ") + std::to_string(offset) + ": " + reason;
}

}  // namespace tvx::efi
