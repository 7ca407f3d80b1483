// SPDX-License-Identifier: MIT
// The `ioreg -l` text loader on hostile text: it answers a tree or a refusal naming the line,
// never a crash, a hang or unbounded recursion; an accepted tree joins a registry. The same text
// read a piece at a time, as a file is, in pieces as long as its first byte says, gives the same
// answer; read that way straight into a registry, it gives the registry its tree installs.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <sstream>
#include <string>
#include <string_view>

#include "os/snapshot/ioreg_text.h"
#include "os/snapshot/ioreg_text_writer.h"
#include "registry_check.h"

namespace {

using tvx::os::snapshot::ParsedTree;

void requireTheSameAnswer(const tvx::Result<ParsedTree>& whole, const tvx::Result<ParsedTree>& pieces) {
  using tvx::fuzzing::require;
  require(whole.ok() == pieces.ok(), "pieces are accepted or refused as the whole text is");
  if (!whole.ok()) {
    require(whole.refusal().describe() == pieces.refusal().describe(), "pieces are refused as the whole text is");
    return;
  }
  require(whole->entries.size() == pieces->entries.size(), "pieces give as many entries");
  for (size_t i = 0; i < whole->entries.size(); ++i)
    require(whole->entries[i] == pieces->entries[i], "pieces give the same entries");
  require(whole->tops == pieces->tops, "pieces give the same tops");
  require(whole->warnings.size() == pieces->warnings.size(), "pieces give as many warnings");
  for (size_t i = 0; i < whole->warnings.size(); ++i)
    require(whole->warnings[i].describe() == pieces->warnings[i].describe(), "pieces give the same warnings");
}

std::string serviceText(tvx::os::RegistryBuilder builder) {
  std::ostringstream text;
  tvx::os::snapshot::writeIoregText(text, *std::move(builder).build(), tvx::os::Plane::Service);
  return text.str();
}

void requireTheTreeInstalled(const tvx::Result<ParsedTree>& whole, const tvx::os::snapshot::TextPieces& pieces) {
  using tvx::fuzzing::require;
  tvx::os::RegistryBuilder straight;
  const auto warnings = tvx::os::snapshot::installIoregText(pieces, straight, tvx::os::Plane::Service);
  if (!whole.ok()) {
    require(!warnings.ok(), "a text its tree reader refuses is refused when read straight in");
    return;
  }
  tvx::os::RegistryBuilder viaTree;
  ParsedTree tree = {};
  tree.tops = whole->tops;
  for (const auto& entry : whole->entries) tree.entries.push_back(entry);
  const bool installed = tvx::os::snapshot::installPlane(viaTree, std::move(tree), tvx::os::Plane::Service).ok();
  require(installed == warnings.ok(), "a text is installed straight in as its tree is");
  if (!installed) return;
  require(warnings->size() == whole->warnings.size(), "read straight in, a text gives as many warnings");
  require(serviceText(std::move(straight)) == serviceText(std::move(viaTree)), "read straight in, the same registry");
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string_view text(reinterpret_cast<const char*>(data), size);
  auto whole = tvx::os::snapshot::parseIoregText(text);

  const size_t pieceBytes = size == 0 ? 1 : 1 + data[0] % 64;
  size_t at = 0;
  const tvx::os::snapshot::TextPieces inPieces = [&](std::string& bytes) -> tvx::Result<bool> {
    if (at == text.size()) return false;
    const size_t n = std::min(pieceBytes, text.size() - at);
    bytes.append(text.substr(at, n));
    at += n;
    return true;
  };
  requireTheSameAnswer(whole, tvx::os::snapshot::parseIoregText(inPieces));
  at = 0;
  requireTheTreeInstalled(whole, inPieces);
  tvx::fuzzing::checkParse(std::move(whole));
  return 0;
}
