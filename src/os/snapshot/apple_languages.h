// A snapshot's preferred languages: the text that `defaults read -g AppleLanguages` prints, an
// old-style property-list array of strings such as
//   (
//       "en-US",
//       de
//   )
// Items are quoted (with backslash escapes) or bare words; a trailing comma is allowed.
#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace tvx::os {

struct LanguageListParse {
  std::vector<std::string> languages;
  // Empty on success, else what is wrong and on which line ("line 3: missing ','").
  std::string error;
};

[[nodiscard]] LanguageListParse parseLanguageList(std::string_view text);

}  // namespace tvx::os
