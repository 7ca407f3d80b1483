// Printing report sections as text or JSON.
#include "report_sections.h"

#include <tarvex/errors.h>

#include <ostream>

#include "error_view.h"

namespace tarvex_cli {

SectionOutput madeSection(nlohmann::json json, TextBlock text, const tvx::ErrorRef& incomplete) {
  if (incomplete) {
    json["incomplete"] = errorJson(incomplete);
    text.add("Incomplete", errorLine(incomplete));
  }
  return {std::move(json), std::move(text), nullptr};
}

SectionOutput failedSection(tvx::ErrorRef error) {
  return {nlohmann::json{{"error", errorJson(error)}}, std::nullopt, std::move(error)};
}

std::shared_ptr<Tarvex> sharedFacade(tvx::ErrorRef& error) {
  auto facade = Tarvex::investigate();
  if (!facade) error = synthesizeError(TarvexErrorNoMasterPort);
  return facade;
}

int printSections(const std::vector<Section>& sections, const GlobalOptions& options, std::ostream& out) {
  int status = 0;
  nlohmann::json doc = nlohmann::json::object();
  bool first = true;
  for (const auto& section : sections) {
    SectionOutput output = section.make();
    if (!output.text) status = 1;
    if (options.json) {
      doc[section.key] = std::move(output.json);
      continue;
    }
    if (!first) out << '\n';
    first = false;
    if (output.text) {
      output.text->print(out);
    } else {
      out << section.title << "\n  " << errorLine(output.error) << '\n';
    }
  }
  if (options.json) printJson(out, doc);
  return status;
}

}  // namespace tarvex_cli
