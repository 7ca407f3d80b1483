// The process-information hook of machine identification.
#pragma once

namespace tvx {

// The platform runs this once when the library is loaded. Machine identification needs no
// preparation, so it does nothing.
void systemVersionPrivateLoad();

}  // namespace tvx
