// Reading a whole file as text: the thin shell around the parsers, which take text.
#pragma once

#include <filesystem>
#include <optional>
#include <string>

namespace tvx::os {

struct TextFileRead {
  std::optional<std::string> text;  // absent when the file could not be read
  std::string problem;              // why not, naming the file
};

[[nodiscard]] TextFileRead readTextFile(const std::filesystem::path& path);

}  // namespace tvx::os
