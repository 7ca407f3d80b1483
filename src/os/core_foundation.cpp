// SPDX-License-Identifier: MIT
// The dictionary-making stand-in, failing only when a test asks it to.
#include "os/core_foundation.h"

#include "os/fault_injection.h"

namespace tvx::os {

std::shared_ptr<Dictionary> CFDictionaryCreateMutable() {
  if (faults::check(faults::Call::DictionaryCreate)) return nullptr;
  return std::make_shared<Dictionary>();
}

}  // namespace tvx::os
