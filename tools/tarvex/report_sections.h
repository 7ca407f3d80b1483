// The reports the tool prints, each as one section: a JSON object under the report's name and a
// block of aligned text lines. A report that cannot be made shows its error instead: in JSON as
// {"error": {...}}, in text as one readable line under the report's title.
#pragma once

#include <tarvex/facade.h>

#include <nlohmann/json.hpp>

#include <functional>
#include <iosfwd>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "cli_context.h"

namespace tarvex_cli {

struct SectionOutput {
  nlohmann::json json;
  std::optional<TextBlock> text;  // absent when the report could not be made
  tvx::ErrorRef error;            // why, then
};

// A made report's output, and a failed one's. A report can be made with parts missing (a Mac
// without SMC still has a platform report); the error its creation left then says which, as a
// last text line "Incomplete" and as "incomplete" in JSON.
SectionOutput madeSection(nlohmann::json json, TextBlock text, const tvx::ErrorRef& incomplete = nullptr);
SectionOutput failedSection(tvx::ErrorRef error);

struct Section {
  std::string key;    // the report's name in JSON ("battery")
  std::string title;  // the heading of its text ("Battery")
  std::function<SectionOutput()> make;
};

// The shared facade the reports come from. Without one (the device registry's master port could
// not be opened) `error` is given the matching error object.
std::shared_ptr<Tarvex> sharedFacade(tvx::ErrorRef& error);

// A section for a report the facade keeps: `ask` answers the report (or absent with the error),
// the two views turn it into JSON and text.
template <class Report>
Section facadeSection(std::string key, std::string title,
                      std::function<std::shared_ptr<Report>(Tarvex&, tvx::ErrorRef*)> ask,
                      std::function<nlohmann::json(const Report&)> json, std::function<TextBlock(const Report&)> text) {
  return {std::move(key), std::move(title), [ask, json, text] {
            tvx::ErrorRef error;
            auto facade = sharedFacade(error);
            auto report = facade ? ask(*facade, &error) : nullptr;
            return report ? madeSection(json(*report), text(*report), error) : failedSection(error);
          }};
}

// Prints the sections as text or, with --json, as one object keyed by report name. Answers 0 when
// every report was made, 1 otherwise.
int printSections(const std::vector<Section>& sections, const GlobalOptions& options, std::ostream& out);

}  // namespace tarvex_cli
