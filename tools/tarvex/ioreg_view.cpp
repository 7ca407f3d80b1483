// Views of the registry for `tarvex ioreg`. The JSON lists entries flat with their parent's ID,
// so that no depth of tree makes a deep document.
#include "ioreg_view.h"

#include "os/snapshot/ioreg_text_writer.h"
#include "value_json.h"

namespace tarvex_cli {

namespace {

nlohmann::json valueJson(const tvx::Value& value) {
  const auto& v = value.storage();
  if (auto* b = std::get_if<bool>(&v)) return *b;
  if (auto* n = std::get_if<tvx::Number>(&v)) return numberJson(*n);
  if (auto* s = std::get_if<std::string>(&v)) return *s;
  if (auto* a = std::get_if<tvx::Array>(&v)) {
    nlohmann::json items = nlohmann::json::array();
    for (const auto& item : *a) items.push_back(valueJson(item));
    return items;
  }
  if (auto* d = std::get_if<tvx::Dictionary>(&v)) {
    nlohmann::json items = nlohmann::json::object();
    for (const auto& [key, item] : *d) items[key] = valueJson(item);
    return items;
  }
  if (auto* date = std::get_if<tvx::Date>(&v)) return date->secondsSince1970;
  if (std::holds_alternative<tvx::Data>(v)) return tvx::os::ioregTextValue(value);
  return nullptr;
}

}  // namespace

nlohmann::json ioregJson(const tvx::os::Registry& registry, tvx::os::Plane plane) {
  nlohmann::json entries = nlohmann::json::array();
  for (auto ref : registry.order(plane)) {
    const auto& e = registry.entry(ref);
    auto parent = registry.parent(ref, plane);
    nlohmann::json properties = nlohmann::json::object();
    for (const auto& [key, value] : e.properties) properties[key] = valueJson(value);
    entries.push_back({{"id", e.entryID},
                       {"name", e.name},
                       {"location", e.location ? nlohmann::json(*e.location) : nlohmann::json(nullptr)},
                       {"class", e.className},
                       {"parentID", parent ? nlohmann::json(registry.entry(*parent).entryID) : nlohmann::json(nullptr)},
                       {"properties", std::move(properties)}});
  }
  return {{"plane", plane == tvx::os::Plane::Service ? "IOService" : "IODeviceTree"}, {"entries", std::move(entries)}};
}

void ioregText(std::ostream& out, const tvx::os::Registry& registry, tvx::os::Plane plane) {
  tvx::os::writeIoregText(out, registry, plane);
}

}  // namespace tarvex_cli
