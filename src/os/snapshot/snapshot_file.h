// Reading one file of a snapshot folder whole, with a size limit so that a stray huge file
// cannot make the loader allocate without bound.
#pragma once

#include <filesystem>
#include <optional>
#include <string>

namespace tvx::os {

// Far above any real dump (a whole `ioreg -a` of a large Mac is some tens of MB).
inline constexpr std::uintmax_t kMaxSnapshotFileBytes = 512ull << 20;

// The file's bytes; nothing, with `error` set to a message naming the file, when it cannot be read.
[[nodiscard]] std::optional<std::string> readSnapshotFile(const std::filesystem::path& file, std::string& error);

}  // namespace tvx::os
