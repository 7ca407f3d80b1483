// What every subcommand of the tarvex tool shares: the global options and the two output forms.
#pragma once

#include <nlohmann/json.hpp>

#include <iosfwd>
#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace tarvex_cli {

struct GlobalOptions {
  bool json = false;                    // --json: one JSON object on standard output
  std::optional<std::string> snapshot;  // --snapshot DIR: read a Mac's saved dumps instead of this machine
};

// Lines of "label  value" printed with the labels aligned, under an optional heading.
class TextBlock {
 public:
  explicit TextBlock(std::string heading = {}) : heading_(std::move(heading)) {}
  void add(std::string label, std::string value) { rows_.emplace_back(std::move(label), std::move(value)); }
  void print(std::ostream& out) const;

 private:
  std::string heading_;
  std::vector<std::pair<std::string, std::string>> rows_;
};

// Prints a JSON document the way every subcommand does: indented, one trailing line feed.
void printJson(std::ostream& out, const nlohmann::json& doc);

}  // namespace tarvex_cli
