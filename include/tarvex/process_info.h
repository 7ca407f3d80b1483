// SPDX-License-Identifier: MIT
// The process-information hook of machine identification.
#pragma once

#include <tarvex/export.h>

namespace tvx {

// The platform runs this once when the library is loaded. Machine identification needs no
// preparation, so it does nothing.
TARVEX_API void systemVersionPrivateLoad();

}  // namespace tvx
