// The Mach scalar types that the registry and host-statistics stand-ins share.
#pragma once

#include <cstdint>

namespace tvx::os {

using kern_return_t = int32_t;
using mach_port_t = uint32_t;
using natural_t = uint32_t;
using integer_t = int32_t;

}  // namespace tvx::os
