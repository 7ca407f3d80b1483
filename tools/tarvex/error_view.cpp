// Text and JSON forms of error objects.
#include "error_view.h"

#include <tarvex/common.h>

#include "value_format.h"

namespace tarvex_cli {

namespace {

bool isStandardKey(const std::string& key) {
  return key == tvx::NSLocalizedDescriptionKey || key == tvx::NSLocalizedFailureReasonErrorKey ||
         key == tvx::NSUnderlyingErrorKey;
}

}  // namespace

std::string errorLine(const tvx::ErrorRef& error) {
  if (!error) return "not available";
  const auto code = static_cast<int32_t>(error->code());
  std::string line = TVX_Common::errorToString(code).value_or("Error " + std::to_string(error->code()));
  std::string detail;
  for (const auto& [key, value] : error->userInfo())
    if (!isStandardKey(key)) detail += (detail.empty() ? "" : ", ") + (value.asString() ? *value.asString() : valueJson(value).dump());
  if (detail.empty())
    if (auto underlying = error->underlyingError()) detail = underlying->localizedDescription().value_or("");
  return detail.empty() ? line : line + ": " + detail;
}

nlohmann::json errorJson(const tvx::ErrorRef& error) {
  if (!error) return nullptr;
  nlohmann::json out = {{"code", error->code()},
                        {"description", textJson(error->localizedDescription())},
                        {"failureReason", textJson(error->localizedFailureReason())}};
  for (const auto& [key, value] : error->userInfo())
    if (!isStandardKey(key)) out[key] = valueJson(value);
  if (auto underlying = error->underlyingError())
    out["underlyingError"] = {{"code", underlying->code()}, {"description", textJson(underlying->localizedDescription())}};
  return out;
}

}  // namespace tarvex_cli
