// SPDX-License-Identifier: MIT
// What machine identification derives from a model identifier beyond its family: the two version
// numbers (MacBookPro11,1 is version 11, 1). TVX_Common's identification (from the kernel's
// hw.model) and the platform report (from the platform expert's model) both read them, so the
// rule is written once, here.
#pragma once

#include <tarvex/types.h>

#include <string_view>

namespace tvx::reports {

// major is the number from the first decimal digit up to the first ",", minor the number after
// that ",". Without a "," both are 0. A "," with no digit before it ("Mac,1", "Mac,1a2") has no
// major number: major is 0 and minor is still read.
[[nodiscard]] TarvexDeviceVersion modelVersion(std::string_view model);

}  // namespace tvx::reports
