// efiObject's fields, value widths and the reading of strings.
#include <tarvex/efi.h>

#include <variant>

#include "pci/efi_decode.h"
#include "pci/hex_text.h"

std::shared_ptr<efiObject> efiObject::create(std::shared_ptr<pciDevice> device, tvx::Dictionary properties) {
  auto object = std::make_shared<efiObject>();
  object->setDevice(std::move(device));
  object->setProperties(std::move(properties));
  return object;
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
  auto bytes = tvx::efi::bytesFromHex(hex);
  if (auto* error = std::get_if<tvx::efi::DecodeError>(&bytes)) return tvx::efi::DecodeResult{{}, std::move(*error)};
  return tvx::efi::decodeLayout(std::get<std::vector<uint8_t>>(bytes));
}

tvx::Dictionary efiObject::properties() const {
  auto held = properties_.load();
  return held ? *held : tvx::Dictionary{};
}

void efiObject::setProperties(tvx::Dictionary properties) {
  properties_.store(std::make_shared<const tvx::Dictionary>(std::move(properties)));
}

std::shared_ptr<pciDevice> efiObject::device() const { return device_.load(); }

void efiObject::setDevice(std::shared_ptr<pciDevice> device) { device_.store(std::move(device)); }
