// The user-defaults stand-in: the user's global preferences by key. The library reads one key,
// "AppleLanguages", the user's preferred languages as an array of language tags, most preferred
// first. The live Linux source fills it from the locale environment, a snapshot folder from its
// AppleLanguages.txt; a source without user defaults behaves as a store without the key.
#pragma once

#include <tarvex/values.h>

#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace tvx::os {

class UserDefaults {
 public:
  virtual ~UserDefaults() = default;
  // The value stored under the key; absent when the key is not set.
  [[nodiscard]] virtual std::optional<Value> objectForKey(std::string_view key) const = 0;
};

// A store holding a fixed dictionary, as every source fills it once.
class UserDefaultsTable final : public UserDefaults {
 public:
  explicit UserDefaultsTable(Dictionary values = {}) : values_(std::move(values)) {}
  [[nodiscard]] std::optional<Value> objectForKey(std::string_view key) const override;

 private:
  Dictionary values_;
};

// The store's key of the preferred languages.
inline constexpr std::string_view kAppleLanguagesKey = "AppleLanguages";

// A store that holds only the preferred languages, most preferred first.
[[nodiscard]] std::shared_ptr<UserDefaults> makeLanguageDefaults(const std::vector<std::string>& languages);

}  // namespace tvx::os
