// SPDX-License-Identifier: MIT
// Reading a file that a user named, as the library reads every such file (a snapshot's dumps, a
// pci.ids database): whatever a user points a program at may be hostile or a slip. A FIFO would
// block a plain read for ever, a device such as /dev/zero never ends, a huge file would fill
// memory. So only a regular file is read, opened without waiting for a writer and looked at once
// open (a file swapped for another meanwhile is seen for what it is), and only up to a size.
#pragma once

#include <tarvex/export.h>

#include <cstdint>
#include <filesystem>
#include <iosfwd>
#include <optional>
#include <string>

namespace tvx {

// The whole of the file at `path`. Absent, with why in `error` when given: the system's reason
// ("No such file or directory", "Permission denied"), "is a folder", "is not a regular file", or
// "larger than 16 MB, refused" for a file above `maxBytes` (a size in whole MB or KB reads so).
[[nodiscard]] TARVEX_API std::optional<std::string> readBoundedFile(const std::filesystem::path& path,
                                                                    std::uintmax_t maxBytes,
                                                                    std::string* error = nullptr);

// All of a stream to its end, up to `maxBytes`: what a user pipes in (standard input), which is
// no regular file. Absent, with why in `error` when given: "larger than 16 MB, refused" or "read
// error".
[[nodiscard]] TARVEX_API std::optional<std::string> readBoundedStream(std::istream& in, std::uintmax_t maxBytes,
                                                                      std::string* error = nullptr);

}  // namespace tvx
