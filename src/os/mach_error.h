// The Mach status text stand-in: a constant text for every kern_return_t and IOReturn value, in
// the platform's "(system/subsystem) what" style.
#pragma once

#include <cstdint>

namespace tvx::os {

// Never null; a status without a text of its own answers the fixed "unknown error code" text.
const char* mach_error_string(int32_t status);

}  // namespace tvx::os
