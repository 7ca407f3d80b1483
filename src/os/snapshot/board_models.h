// SPDX-License-Identifier: MIT
// Apple silicon's board codes ("hw.targettype", the device tree's "target-type": J313, J773s) with
// the model identifier ("hw.model") of each board, for a listing that holds the one and not the
// other (`sysctl -a` on Apple silicon leaves hw.model out).
#pragma once

#include <optional>
#include <string_view>

namespace tvx::os::snapshot {

// The model identifier of a board code, compared without regard to case and with or without the
// "AP" the device tree's "compatible" adds (J313AP); absent for a code the table does not hold.
[[nodiscard]] std::optional<std::string_view> modelOfBoard(std::string_view targetType);

}  // namespace tvx::os::snapshot
