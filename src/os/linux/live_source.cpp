// The live Linux machine as a source: every provider reads procfs/sysfs below one root folder.
#include "os/source.h"

#include "os/linux/locale_languages.h"
#include "os/user_defaults.h"

namespace tvx::os {

std::shared_ptr<Source> makeLiveSource(const std::filesystem::path& root) {
  auto source = std::make_shared<Source>();
  (void)root;
  source->userDefaults = makeLanguageDefaults(preferredLanguages(processLocaleEnvironment()));
  return source;
}

}  // namespace tvx::os
