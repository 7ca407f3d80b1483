// Accessors of the error object's well-known user-info entries.
#include <tarvex/values.h>

namespace tvx {

namespace {
std::optional<std::string> textEntry(const Dictionary& info, std::string_view key) {
  const Value* v = lookup(&info, key);
  if (!v || !v->asString()) return std::nullopt;
  return *v->asString();
}
}  // namespace

std::optional<std::string> Error::localizedDescription() const { return textEntry(userInfo_, NSLocalizedDescriptionKey); }

std::optional<std::string> Error::localizedFailureReason() const {
  return textEntry(userInfo_, NSLocalizedFailureReasonErrorKey);
}

std::shared_ptr<const Error> Error::underlyingError() const {
  const Value* v = lookup(&userInfo_, NSUnderlyingErrorKey);
  return v ? v->objectAs<Error>() : nullptr;
}

}  // namespace tvx
