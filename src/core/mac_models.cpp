// SPDX-License-Identifier: MIT
// The Mac model table: rows generated at configure time from data/mac-models.txt, held as a
// constant array, and the lookup that joins the rows one identifier has.
#include <tarvex/mac_models.h>

#include <string_view>

namespace {

struct ModelRow {
  std::string_view identifier;
  std::string_view family;
  std::string_view name;
};

constexpr ModelRow kModels[] = {
#include "core/mac_models_table.inc"
};

}  // namespace

std::optional<TarvexMacModel> macModelFromIdentifier(std::string_view identifier) {
  while (!identifier.empty() && identifier.back() == '\0') identifier.remove_suffix(1);
  std::optional<TarvexMacModel> model;
  for (const ModelRow& row : kModels) {
    if (row.identifier != identifier) continue;
    if (!model) {
      model = TarvexMacModel{std::string(row.name), std::string(row.family)};
      continue;
    }
    model->name += " / ";
    model->name += row.name;
  }
  return model;
}
