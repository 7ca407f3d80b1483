#include "cli_context.h"

#include <algorithm>
#include <ostream>

namespace tarvex_cli {

void TextBlock::print(std::ostream& out) const {
  if (!heading_.empty()) out << heading_ << '\n';
  size_t width = 0;
  for (const auto& row : rows_) width = std::max(width, row.first.size());
  const std::string indent = heading_.empty() ? "" : "  ";
  for (const auto& [label, value] : rows_)
    out << indent << label << std::string(width - label.size() + 2, ' ') << value << '\n';
}

void printJson(std::ostream& out, const nlohmann::json& doc) { out << doc.dump(2) << '\n'; }

}  // namespace tarvex_cli
