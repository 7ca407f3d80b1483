// Lossy UTF-8 decoding, for texts that must be kept even when some of their bytes are no UTF-8
// (names in a database file): nothing is dropped silently.
#pragma once

#include <string>
#include <string_view>

namespace tvx::utf8 {

// The bytes as UTF-8 text, each ill-formed piece replaced by U+FFFD (one per maximal ill-formed
// subsequence, as Unicode recommends).
[[nodiscard]] std::string decodeLossy(std::string_view bytes);

}  // namespace tvx::utf8
