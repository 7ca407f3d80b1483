// Making a new, empty, writable dictionary, as CFDictionaryCreateMutable does. It can fail (the
// platform's answer is NULL when memory runs out), so callers keep a path for that, and tests
// reach it through the fault table.
#pragma once

#include <tarvex/values.h>

#include <memory>

namespace tvx::os {

// A new empty dictionary, or nullptr.
[[nodiscard]] std::shared_ptr<Dictionary> CFDictionaryCreateMutable();

}  // namespace tvx::os
