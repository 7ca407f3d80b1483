// Telling what a pci.ids line holds.
#include "pci/pci_ids_parser.h"

namespace tvx::pci {

std::string_view PciIdsLine::name() const {
  const size_t first = nameText.find_first_not_of(" \t");
  return first == std::string_view::npos ? std::string_view() : nameText.substr(first);
}

const char* refusalReason(LineVerdict verdict) {
  switch (verdict) {
    case LineVerdict::DeviceWithoutVendor: return "device line before the first vendor line";
    case LineVerdict::NotAClassLine: return "neither a class nor a subclass line in the class section";
    default: return nullptr;
  }
}

}  // namespace tvx::pci
