// Line pieces out of a block buffer.
#include "pci/line_pieces.h"

#include <algorithm>
#include <cstring>

namespace tvx::pci {

LinePieces::LinePieces(std::istream& in, size_t pieceLimit, size_t blockSize)
    : in_(in), pieceLimit_(std::max<size_t>(pieceLimit, 1)), blockSize_(std::max(blockSize, pieceLimit_)),
      buffer_(blockSize_ + pieceLimit_) {}

std::optional<std::string_view> LinePieces::nextAfterRefill() {
  while (true) {
    const size_t available = end_ - begin_;
    const size_t window = std::min(available, pieceLimit_);
    const char* start = buffer_.data() + begin_;
    if (const void* lf = window ? std::memchr(start, '\n', window) : nullptr) {
      const auto length = static_cast<size_t>(static_cast<const char*>(lf) - start) + 1;
      begin_ += length;
      return std::string_view(start, length);
    }
    // No line feed within a whole piece: the line goes on, and this piece is full.
    if (window == pieceLimit_ || (exhausted_ && available > 0)) {
      begin_ += window;
      return std::string_view(start, window);
    }
    if (exhausted_ || !refill()) {
      if (end_ == begin_) return std::nullopt;
    }
  }
}

bool LinePieces::refill() {
  const size_t unread = end_ - begin_;
  if (begin_ > 0 && unread > 0) std::memmove(buffer_.data(), buffer_.data() + begin_, unread);
  begin_ = 0;
  end_ = unread;
  const auto got = in_.rdbuf() ? in_.rdbuf()->sgetn(buffer_.data() + end_, static_cast<std::streamsize>(blockSize_)) : 0;
  if (got <= 0) {
    exhausted_ = true;
    return false;
  }
  end_ += static_cast<size_t>(got);
  return true;
}

}  // namespace tvx::pci
