// The thin file-opening shell around the snapshot parsers.
#include "os/snapshot/snapshot_file.h"

#include <fstream>
#include <system_error>

namespace tvx::os {

std::optional<std::string> readSnapshotFile(const std::filesystem::path& file, std::string& error) {
  std::error_code ec;
  std::uintmax_t size = std::filesystem::file_size(file, ec);
  if (ec) {
    error = file.string() + ": " + ec.message();
    return std::nullopt;
  }
  if (size > kMaxSnapshotFileBytes) {
    error = file.string() + ": larger than " + std::to_string(kMaxSnapshotFileBytes >> 20) + " MB, refused";
    return std::nullopt;
  }
  std::ifstream in(file, std::ios::binary);
  std::string bytes(static_cast<size_t>(size), '\0');
  if (!in || !in.read(bytes.data(), static_cast<std::streamsize>(size))) {
    error = file.string() + ": cannot be read";
    return std::nullopt;
  }
  return bytes;
}

}  // namespace tvx::os
