// Reading a stream line by line the way a fixed line buffer does: each piece is at most
// `pieceLimit` bytes and ends with its line feed when the line fits, so a longer line comes in
// several pieces and a last line without a line feed keeps all its bytes. Nothing else is
// changed: carriage returns and zero bytes stay. The stream is read in blocks larger than a
// piece, and no piece is copied.
#pragma once

#include <algorithm>
#include <cstddef>
#include <cstring>
#include <istream>
#include <optional>
#include <string_view>
#include <vector>

namespace tvx::pci {

class LinePieces {
 public:
  explicit LinePieces(std::istream& in, size_t pieceLimit, size_t blockSize = 64 * 1024);

  // The next piece; nothing once the stream is exhausted. The view stays valid until the next call.
  [[nodiscard]] std::optional<std::string_view> next() {
    // The common case, inline: a whole line with its line feed is in the buffer.
    const size_t window = std::min(end_ - begin_, pieceLimit_);
    const char* start = buffer_.data() + begin_;
    if (const void* lf = window ? std::memchr(start, '\n', window) : nullptr) {
      const auto length = static_cast<size_t>(static_cast<const char*>(lf) - start) + 1;
      begin_ += length;
      return std::string_view(start, length);
    }
    return nextAfterRefill();
  }

 private:
  // A piece that needs more bytes read, or a line longer than a piece, or the end.
  std::optional<std::string_view> nextAfterRefill();
  // Moves the unread bytes to the front and reads more after them; false when nothing came.
  bool refill();

  std::istream& in_;
  size_t pieceLimit_;
  size_t blockSize_;
  std::vector<char> buffer_;
  size_t begin_ = 0;  // the first unread byte
  size_t end_ = 0;    // one past the last byte read
  bool exhausted_ = false;
};

}  // namespace tvx::pci
