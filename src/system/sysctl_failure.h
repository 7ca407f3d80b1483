// The error object of a failed kernel-value read.
#pragma once

#include <tarvex/types.h>
#include <tarvex/values.h>

#include <cstdint>

namespace tvx::system {

// Stores, when `error` is given, the error of `code` for `key` with `status` behind it. A key's
// bytes outside 7-bit ASCII have no text of their own and read as '?' in the "Key" entry; a
// missing key reads as the empty text.
void reportSysctlFailure(TarvexError code, int32_t status, const char* key, ErrorRef* error);

}  // namespace tvx::system
