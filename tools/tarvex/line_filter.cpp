// SPDX-License-Identifier: MIT
// The line filter: the line being written is held until its line feed, then filtered and passed on.
#include "line_filter.h"

namespace tarvex_cli {

void LineFilter::finish() {
  if (!line_.empty()) pass();
  out_.flush();
}

LineFilter::int_type LineFilter::overflow(int_type c) {
  if (traits_type::eq_int_type(c, traits_type::eof())) return traits_type::not_eof(c);
  const char byte = traits_type::to_char_type(c);
  return xsputn(&byte, 1) == 1 ? c : traits_type::eof();
}

std::streamsize LineFilter::xsputn(const char* s, std::streamsize n) {
  const std::string_view text(s, static_cast<size_t>(n));
  for (size_t start = 0; start < text.size();) {
    const size_t end = text.find('\n', start);
    if (end == std::string_view::npos) {
      line_.append(text.substr(start));
      break;
    }
    line_.append(text.substr(start, end + 1 - start));
    pass();
    start = end + 1;
  }
  // A failed output fails this stream too, so that the writer can stop.
  return out_ ? n : 0;
}

void LineFilter::pass() {
  out_ << filter_(std::move(line_));
  line_.clear();
}

}  // namespace tarvex_cli
