// Lookups in a fixed user-defaults dictionary.
#include "os/user_defaults.h"

namespace tvx::os {

std::optional<Value> UserDefaultsTable::objectForKey(std::string_view key) const {
  const Value* value = lookup(&values_, key);
  return value ? std::optional(*value) : std::nullopt;
}

std::shared_ptr<UserDefaults> makeLanguageDefaults(const std::vector<std::string>& languages) {
  Array list(languages.begin(), languages.end());
  return std::make_shared<UserDefaultsTable>(Dictionary{{std::string(kAppleLanguagesKey), Value(std::move(list))}});
}

}  // namespace tvx::os
