// The live Linux machine as a source: every provider reads procfs/sysfs below one root folder.
#include "os/source.h"

namespace tvx::os {

std::shared_ptr<Source> makeLiveSource(const std::filesystem::path& root) {
  auto source = std::make_shared<Source>();
  (void)root;
  return source;
}

}  // namespace tvx::os
