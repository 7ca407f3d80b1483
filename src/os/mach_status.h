// SPDX-License-Identifier: MIT
// The Mach kernel's scalar types, the kernel and device-registry statuses the stand-ins answer,
// and the status text stand-in (mach_error_string). They are one subject because every stand-in
// call answers a status of this numbering, and the library above turns any of them into a text.
#pragma once

#include <cstdint>

namespace tvx::os {

using kern_return_t = int32_t;
using mach_port_t = uint32_t;
using natural_t = uint32_t;
using integer_t = int32_t;
using IOReturn = kern_return_t;

// Statuses, with the platform's values. The device-registry ones are err_system(0x38) | code.
inline constexpr kern_return_t KERN_SUCCESS = 0;
inline constexpr kern_return_t KERN_INVALID_ARGUMENT = 4;
inline constexpr kern_return_t KERN_FAILURE = 5;
inline constexpr kern_return_t KERN_RESOURCE_SHORTAGE = 6;
inline constexpr kern_return_t KERN_INVALID_NAME = 15;
inline constexpr IOReturn kIOReturnSuccess = 0;
inline constexpr IOReturn kIOReturnError = static_cast<IOReturn>(0xE00002BC);
inline constexpr IOReturn kIOReturnNoMemory = static_cast<IOReturn>(0xE00002BD);
inline constexpr IOReturn kIOReturnNoResources = static_cast<IOReturn>(0xE00002BE);
inline constexpr IOReturn kIOReturnBadArgument = static_cast<IOReturn>(0xE00002C2);
inline constexpr IOReturn kIOReturnNoDevice = static_cast<IOReturn>(0xE00002C0);
inline constexpr IOReturn kIOReturnUnsupported = static_cast<IOReturn>(0xE00002C7);
inline constexpr IOReturn kIOReturnNotPermitted = static_cast<IOReturn>(0xE00002E2);
inline constexpr IOReturn kIOReturnNotFound = static_cast<IOReturn>(0xE00002F0);

// A constant text for every kern_return_t and IOReturn value, in the platform's
// "(system/subsystem) what" style. Never null; a status without a text of its own answers the
// fixed "unknown error code" text.
const char* mach_error_string(int32_t status);

}  // namespace tvx::os
