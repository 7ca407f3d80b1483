// Whole-file reads with a message that names the file when they fail.
#include "os/text_file.h"

#include <cerrno>
#include <cstring>
#include <fstream>
#include <sstream>
#include <system_error>

namespace tvx::os {

TextFileRead readTextFile(const std::filesystem::path& path) {
  // A folder opens as a stream on Linux and reads as nothing; it is no text.
  std::error_code ec;
  if (std::filesystem::is_directory(path, ec)) return {std::nullopt, "cannot read " + path.string() + ": is a folder"};
  std::ifstream in(path, std::ios::binary);
  if (!in) return {std::nullopt, "cannot read " + path.string() + ": " + std::strerror(errno)};
  std::ostringstream text;
  text << in.rdbuf();
  if (in.bad()) return {std::nullopt, "cannot read " + path.string() + ": read error"};
  return {std::move(text).str(), {}};
}

}  // namespace tvx::os
