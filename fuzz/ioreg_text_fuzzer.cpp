// The `ioreg -l` text loader on hostile text: it answers a tree or a refusal naming the line,
// never a crash, a hang or unbounded recursion; an accepted tree joins a registry. The same text
// read a piece at a time, as a file is, in pieces as long as its first byte says, gives the same
// answer.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "os/snapshot/ioreg_text.h"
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

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string_view text(reinterpret_cast<const char*>(data), size);
  auto whole = tvx::os::snapshot::parseIoregText(text);

  const size_t pieceBytes = size == 0 ? 1 : 1 + data[0] % 64;
  size_t at = 0;
  const auto pieces = tvx::os::snapshot::parseIoregText([&](std::string& bytes) -> tvx::Result<bool> {
    if (at == text.size()) return false;
    const size_t n = std::min(pieceBytes, text.size() - at);
    bytes.append(text.substr(at, n));
    at += n;
    return true;
  });
  requireTheSameAnswer(whole, pieces);
  tvx::fuzzing::checkParse(std::move(whole));
  return 0;
}
