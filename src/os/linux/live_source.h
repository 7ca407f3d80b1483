// SPDX-License-Identifier: MIT
// The live Linux machine as a source (makeLiveSource, declared in os/source.h) and the user's
// preferred languages it answers, from the locale environment: LANGUAGE (a colon-separated list)
// when set, else the first set one of LC_ALL, LC_MESSAGES and LANG. Locale names become language
// tags ("de_DE.UTF-8@euro" is "de-DE"); the C and POSIX locales name no language.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace tvx::os::linux_source {

struct LocaleEnvironment {
  std::optional<std::string> language, lcAll, lcMessages, lang;
};

// The variables of this process.
[[nodiscard]] LocaleEnvironment processLocaleEnvironment();

// The language tags, most preferred first; empty when the user has no preference.
[[nodiscard]] std::vector<std::string> preferredLanguages(const LocaleEnvironment& environment);

// The tag of one locale name; absent for C, POSIX and an empty name.
[[nodiscard]] std::optional<std::string> languageTagOfLocale(std::string_view locale);

}  // namespace tvx::os::linux_source
