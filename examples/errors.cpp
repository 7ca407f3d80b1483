// SPDX-License-Identifier: MIT
// What a failing Tarvex query hands back: an error object with the library's code, an
// explanation, a recovery text, the entry that names what failed, and the operating system's own
// status behind it. Here a kernel value that no machine publishes is asked for.
#include <tarvex/tarvex.h>

#include <iostream>

int main() {
  double value = 0;
  tvx::ErrorRef error;
  if (sysctlDoubleForKey("hw.no_such_value", value, &error)) {
    std::cout << "unexpectedly found hw.no_such_value\n";
    return 1;
  }

  std::cout << "code         " << error->code() << " ("
            << TVX_Common::errorToString(static_cast<int32_t>(error->code())).value_or("?") << ")\n"
            << "explanation  " << error->localizedDescription().value_or("") << '\n'
            << "recovery     " << error->localizedFailureReason().value_or("") << '\n';
  if (const tvx::Value* key = tvx::lookup(&error->userInfo(), "Key"); key && key->asString())
    std::cout << "kernel value " << *key->asString() << '\n';
  if (auto system = error->underlyingError())
    std::cout << "system error " << system->code() << ": " << system->localizedDescription().value_or("") << '\n';
  return 0;
}
