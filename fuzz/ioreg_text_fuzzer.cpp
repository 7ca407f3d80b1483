// The `ioreg -l` text loader on hostile text: it answers a tree or a refusal naming the line,
// never a crash, a hang or unbounded recursion; an accepted tree joins a registry.
#include <cstddef>
#include <cstdint>
#include <string_view>
#include <utility>
#include <variant>

#include "os/snapshot/ioreg_text_loader.h"
#include "registry_check.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  auto parsed = tvx::os::parseIoregText(std::string_view(reinterpret_cast<const char*>(data), size));
  if (auto* tree = std::get_if<tvx::os::ParsedTree>(&parsed)) {
    tvx::fuzzing::installAndWalk(std::move(*tree));
  } else {
    tvx::fuzzing::require(!std::get<tvx::os::ParseError>(parsed).message.empty(), "a refusal says why");
  }
  return 0;
}
