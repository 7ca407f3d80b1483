// Root-relative reads of procfs and sysfs files.
#include "os/linux/file_tree.h"

#include <algorithm>
#include <system_error>

#include "os/text_file.h"

namespace tvx::os::linux_source {

std::optional<std::string> FileTree::read(std::string_view relative) const {
  return readTextFile(root_ / relative).text;
}

std::optional<std::string> FileTree::readLine(std::string_view relative) const {
  auto text = read(relative);
  if (!text) return std::nullopt;
  std::string line = text->substr(0, text->find('\n'));
  // Device-tree strings end with a NUL instead of a line feed.
  line = line.substr(0, line.find('\0'));
  while (!line.empty() && (line.back() == ' ' || line.back() == '\t' || line.back() == '\r')) line.pop_back();
  return line;
}

std::vector<std::string> FileTree::list(std::string_view relative) const {
  std::vector<std::string> names;
  std::error_code ec;
  for (std::filesystem::directory_iterator it(root_ / relative, ec), end; !ec && it != end; it.increment(ec))
    names.push_back(it->path().filename().string());
  std::sort(names.begin(), names.end());
  return names;
}

}  // namespace tvx::os::linux_source
