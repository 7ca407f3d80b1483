// SPDX-License-Identifier: MIT
// The shared path of every command: making its reports, and showing them as text or JSON.
#include "cli.h"

#include <tarvex/errors.h>
#include <tarvex/snapshot.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <fstream>
#include <optional>
#include <ostream>
#include <set>
#include <utility>
#include <vector>

#include "line_filter.h"
#include "mask.h"
#include "value_format.h"

namespace tarvex_cli {

std::string TextBlock::text() const {
  std::string out;
  if (!heading_.empty()) out += heading_ + '\n';
  size_t width = 0;
  for (const auto& row : rows_) width = std::max(width, row.first.size());
  const std::string indent = heading_.empty() ? "" : "  ";
  for (const auto& [label, value] : rows_) {
    out.append(indent).append(label).append(width - label.size() + 2, ' ').append(visibleText(value));
    out += '\n';
  }
  return out;
}

std::vector<std::string> TextBlock::missingLabels() const {
  std::vector<std::string> labels;
  for (const auto& [label, value] : rows_)
    if (value == "-") labels.push_back(label);
  return labels;
}

namespace {

// "SMC version, Last sleep cause: Component not available: SMC": what is missing, and why where
// the report says it.
std::string incompleteText(const std::vector<std::string>& missing, const tvx::ErrorRef& error) {
  std::string text;
  for (const auto& label : missing) text += (text.empty() ? "" : ", ") + label;
  if (!error) return text;
  return text.empty() ? errorLine(error) : text + ": " + errorLine(error);
}

}  // namespace

ReportOutput viewedReport(std::function<void(JsonStream&)> json, std::function<void(std::ostream&)> text, int status) {
  return {std::move(json), std::move(text), status, {}, true, true, false, nullptr};
}

ReportOutput madeReport(nlohmann::json json, std::string text, int status) {
  ReportOutput output = viewedReport([json](JsonStream& out) { out.value(json); },
                                     [text = std::move(text)](std::ostream& out) { out << text; }, status);
  output.document = [json = std::move(json)] { return json; };
  return output;
}

ReportOutput madeReport(nlohmann::json json, const TextBlock& text, const tvx::ErrorRef& incomplete) {
  return deferredReport([json = std::move(json)] { return json; }, [text] { return text; }, incomplete);
}

ReportOutput deferredReport(std::function<nlohmann::json()> json, std::function<TextBlock()> text,
                            const tvx::ErrorRef& incomplete) {
  ReportOutput output = viewedReport([json](JsonStream& out) { out.value(json()); },
                                     [text = std::move(text), incomplete](std::ostream& out) {
                                       TextBlock block = text();
                                       const auto missing = block.missingLabels();
                                       if (incomplete || !missing.empty())
                                         block.add("Incomplete", incompleteText(missing, incomplete));
                                       out << block.text();
                                     });
  output.document = std::move(json);
  return output;
}

ReportOutput failedReport(const std::string& title, const tvx::ErrorRef& error) {
  ReportOutput output =
      madeReport(nlohmann::json{{"error", errorJson(error)}}, title + "\n  " + errorLine(error) + '\n', 1);
  output.made = false;
  output.absent = error && error->code() == TarvexErrorComponentNotAvailable;
  return output;
}

ReportOutput refusedReport(std::string problem, int status) {
  return {nullptr, nullptr, status, std::move(problem), false, false, false, nullptr};
}

namespace {
std::string colorChoice = "auto";
}  // namespace

void setColorChoice(const std::string& choice) { colorChoice = choice; }

bool colorWanted() {
  if (colorChoice != "auto") return colorChoice == "always";
  const char* noColor = std::getenv("NO_COLOR");
  return isatty(STDOUT_FILENO) == 1 && (noColor == nullptr || *noColor == '\0');
}

std::shared_ptr<Tarvex> sharedFacade(tvx::ErrorRef& error) {
  auto facade = Tarvex::investigate();
  if (!facade) error = synthesizeError(TarvexErrorNoMasterPort);
  return facade;
}

namespace {

// The report's text, escaped (and masked) a line at a time as it is written.
void writeText(std::ostream& out, const ReportOutput& output, const Masker* masker) {
  LineFilter lines(out, [masker, escaped = output.escaped](std::string line) {
    if (masker) line = masker->text(std::move(line));
    return escaped ? line : visibleText(line, true);
  });
  std::ostream text(&lines);
  output.text(text);
  lines.finish();
}

// One object of the shown reports, as jsonText(doc, 2) would give it whole: nlohmann::json
// orders an object's keys, and of a key given twice keeps the last value.
void writeJson(std::ostream& out, std::vector<std::pair<std::string, ReportOutput>> shown, const Masker* masker) {
  std::stable_sort(shown.begin(), shown.end(), [](const auto& a, const auto& b) { return a.first < b.first; });
  JsonStream json(out);
  json.beginObject();
  for (size_t i = 0; i < shown.size(); ++i) {
    if (i + 1 < shown.size() && shown[i + 1].first == shown[i].first) continue;
    // The document's own keys name reports, never a machine's identity.
    json.key(shown[i].first);
    json.maskWith(masker);
    shown[i].second.json(json);
    json.maskWith(nullptr);
  }
  json.endObject();
  out << '\n';
}

// The reports of the machine's parts say which of a snapshot's files their figures were read from,
// so that figures System Information displayed (rounded, in a locale) are told from measured ones.
// A report that could not be made holds its error alone.
bool namesSources(const std::string& key) {
  static const std::set<std::string, std::less<>> kParts = {"battery", "cpu",      "gpu", "mac",
                                                            "machine", "platform", "ram"};
  return kParts.contains(key);
}

// The report's JSON is written with the sources of what it read, both when it was made and while
// its JSON is made (a deferred view reads the report, and may ask the machine again).
void addSources(ReportOutput& output, std::vector<tvx::FigureSourceNote> madeFrom) {
  if (!output.document) return;
  output.json = [document = output.document, madeFrom = std::move(madeFrom)](JsonStream& out) {
    nlohmann::json value;
    auto notes = tvx::traceFigureSources([&] { value = document(); });
    notes.insert(notes.end(), madeFrom.begin(), madeFrom.end());
    if (value.is_object() && !value.contains("error")) {
      std::set<std::string> sources;
      for (const auto& note : notes) sources.insert(note.source);
      value["sources"] = sources;
    }
    out.value(value);
  };
}

}  // namespace

int showReports(const Command& command, const GlobalOptions& options, std::ostream& standardOutput, std::ostream& err) {
  std::ofstream file;
  const bool toFile = command.outputFile && !command.outputFile->empty();
  if (toFile) file.open(*command.outputFile, std::ios::binary | std::ios::trunc);
  std::ostream& out = toFile ? file : standardOutput;
  if (toFile && !file) {
    err << "tarvex: cannot write " << visibleText(*command.outputFile) << '\n';
    return 1;
  }
  int status = 0;
  std::vector<std::pair<std::string, ReportOutput>> shownJson;  // written once all are made
  bool anyShown = false;
  const std::optional<Masker> masker = options.mask ? std::optional(Masker::ofThisMachine()) : std::nullopt;
  const Masker* const masking = masker ? &*masker : nullptr;
  for (const auto& report : command.reports) {
    ReportOutput output;
    const auto notes = tvx::traceFigureSources([&] { output = report.make(); });
    if (namesSources(report.key)) addSources(output, notes);
    status = std::max(status, command.overview && (output.made || output.absent) ? 0 : output.status);
    if (!output.problem.empty())
      err << "tarvex: " << visibleText(masker ? masker->text(output.problem) : output.problem) << '\n';
    if (!output.shown) continue;
    if (options.json) {
      shownJson.emplace_back(report.key, std::move(output));
    } else {
      if (anyShown) out << '\n';
      writeText(out, output, masking);
    }
    anyShown = true;
  }
  if (options.json && anyShown) writeJson(out, std::move(shownJson), masking);
  if (toFile && !file.flush()) {
    err << "tarvex: write error: " << visibleText(*command.outputFile) << '\n';
    return 1;
  }
  return status;
}

}  // namespace tarvex_cli
