// The "Key" entry and the strerror-described extended error of a failed kernel-value read.
#include "system/sysctl_failure.h"

#include <tarvex/errors.h>

#include <string>

namespace tvx::system {

namespace {
std::string asciiText(const char* key) {
  std::string text(key ? key : "");
  for (char& c : text)
    if (static_cast<unsigned char>(c) > 0x7f) c = '?';
  return text;
}
}  // namespace

void reportSysctlFailure(TarvexError code, int32_t status, const char* key, ErrorRef* error) {
  if (error) *error = synthesizeErrorExtSCWithObjectAndKey(code, status, asciiText(key), "Key");
}

}  // namespace tvx::system
