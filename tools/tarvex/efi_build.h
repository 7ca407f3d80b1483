// Turning the requests of `tarvex efi build` into efiObjects: a device named by its IDs becomes a
// record holding them; one named by its PCI address is read from the registry entry at that
// address, so its path is looked up by that entry's IDs.
#pragma once

#include <tarvex/efi.h>

#include <memory>
#include <string>
#include <variant>
#include <vector>

#include "efi_request.h"

namespace tarvex_cli {

// The objects in request order, or a message naming the device that was not found.
[[nodiscard]] std::variant<std::vector<std::shared_ptr<efiObject>>, std::string> efiObjectsFor(
    const std::vector<EfiRequest>& requests);

}  // namespace tarvex_cli
