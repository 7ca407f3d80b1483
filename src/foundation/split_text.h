// Cutting a text at every occurrence of one character, all pieces kept (empty ones too), as the
// dotted version texts and colon-separated lists of the platform are read. A plain scan, since
// clang 14 cannot build std::views::split over libstdc++ 12's ranges.
#pragma once

#include <string_view>
#include <vector>

namespace tvx {

// "a::b" at ':' gives "a", "", "b"; an empty text gives one empty piece.
[[nodiscard]] inline std::vector<std::string_view> splitText(std::string_view text, char separator) {
  std::vector<std::string_view> pieces;
  for (size_t at = text.find(separator);; at = text.find(separator)) {
    pieces.push_back(text.substr(0, at));
    if (at == std::string_view::npos) return pieces;
    text.remove_prefix(at + 1);
  }
}

}  // namespace tvx
