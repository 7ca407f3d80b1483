// SPDX-License-Identifier: MIT
// TARVEX_API marks what libtarvex.so exports. The library is compiled with hidden visibility, so a
// declaration in include/tarvex is reachable from a host linked to the shared library only when it
// carries this mark: a class (`class TARVEX_API Name`, exporting its members, typeinfo and vtable),
// a free function (`TARVEX_API bool name(...)`, friends included) or an object
// (`TARVEX_API extern const T name;`). Inline functions, templates and enumerations need none.
// Nothing outside include/tarvex carries it; tests/abi checks both directions. TARVEX_LOCAL keeps
// a private member of a marked class hidden when the class's mark would export it (the instances
// of a member template defined in the library).
#pragma once

#if defined(__GNUC__) || defined(__clang__)
#define TARVEX_API __attribute__((visibility("default")))
#define TARVEX_LOCAL __attribute__((visibility("hidden")))
#else
#define TARVEX_API
#define TARVEX_LOCAL
#endif
