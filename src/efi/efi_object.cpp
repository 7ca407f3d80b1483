// SPDX-License-Identifier: MIT
// efiObject, the public face of this folder: its fields, the widths of property values, and the
// building and reading of whole strings. It only joins the pieces the other files make — device
// paths from the registry, the byte layout, the hexadecimal text — so that each of those can be
// tested and fuzzed without a registry.
#include <tarvex/efi.h>

#include "efi/device_path.h"
#include "efi/properties_layout.h"
#include "efi/text_encodings.h"

namespace tvx::efi {

namespace {

// The properties in the dictionary's order; a value that is no number has width 0 and so no
// value bytes, which keeps the layout readable.
std::vector<Property> propertyEntries(const Dictionary& properties) {
  std::vector<Property> entries;
  for (const auto& [name, value] : properties) {
    const auto width = static_cast<size_t>(efiObject::NumberSize(value));
    const int64_t integer = value.asNumber() ? value.asNumber()->int64Value() : 0;
    entries.push_back(Property{name, integerBytes(integer, width)});
  }
  return entries;
}

}  // namespace

}  // namespace tvx::efi

std::shared_ptr<efiObject> efiObject::create(std::shared_ptr<pciDevice> device, tvx::Dictionary properties) {
  auto object = std::make_shared<efiObject>();
  object->setDevice(std::move(device));
  object->setProperties(std::move(properties));
  return object;
}

std::optional<std::string> efiObject::stringWithArray(const std::vector<std::shared_ptr<efiObject>>& objects) {
  std::vector<tvx::efi::Device> devices;
  for (const auto& object : objects) {
    const auto device = object ? object->device() : nullptr;
    if (!device) return std::nullopt;
    auto path = tvx::efi::devicePathOf(*device);
    if (!path) return std::nullopt;
    devices.push_back(tvx::efi::Device{std::move(*path), tvx::efi::propertyEntries(object->properties())});
  }
  return tvx::efi::hexFromBytes(tvx::efi::writeLayout(devices));
}

std::optional<std::vector<tvx::efi::PathNode>> efiObject::devicePath(const pciDevice& device) {
  return tvx::efi::devicePathOfEntry(device);
}

int32_t efiObject::NumberSize(const tvx::Value& number) {
  const tvx::Number* n = number.asNumber();
  if (!n) return 0;
  switch (n->kind()) {
    case tvx::Number::Kind::SInt8:
    case tvx::Number::Kind::UInt8:
      return 1;
    case tvx::Number::Kind::SInt16:
    case tvx::Number::Kind::UInt16:
      return 2;
    case tvx::Number::Kind::SInt32:
    case tvx::Number::Kind::UInt32:
    case tvx::Number::Kind::Float32:
      return 4;
    case tvx::Number::Kind::SInt64:
    case tvx::Number::Kind::UInt64:
    case tvx::Number::Kind::Float64:
      return 8;
  }
  return 0;
}

tvx::efi::DecodeResult efiObject::decodeString(std::string_view hex) {
  using Where = tvx::efi::DecodeError::Where;
  // Both readers place what they refuse at an offset: of a character of the text, of a byte of
  // the layout it spells.
  auto refused = [](Where where, tvx::Refusal refusal) {
    tvx::efi::DecodeError error{where, refusal.offset.value_or(0), std::move(refusal.message)};
    return tvx::efi::DecodeResult{{}, std::move(error)};
  };
  auto bytes = tvx::efi::bytesFromHex(hex);
  if (!bytes.ok()) return refused(Where::TextCharacter, std::move(bytes).refusal());
  auto devices = tvx::efi::decodeLayout(*bytes);
  if (!devices.ok()) return refused(Where::LayoutByte, std::move(devices).refusal());
  return tvx::efi::DecodeResult{std::move(*devices), std::nullopt};
}

tvx::Dictionary efiObject::properties() const { return properties_.load(); }

void efiObject::setProperties(tvx::Dictionary properties) { properties_.store(std::move(properties)); }

std::shared_ptr<pciDevice> efiObject::device() const { return device_.load(); }

void efiObject::setDevice(std::shared_ptr<pciDevice> device) { device_.store(std::move(device)); }
