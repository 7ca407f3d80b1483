// SPDX-License-Identifier: MIT
// An output stream that passes its text on a line at a time, each line through a filter: what a
// report writes as it goes is escaped and masked as its whole text would be, for the control-byte
// escaping and the masks never reach past a line feed.
#pragma once

#include <functional>
#include <ostream>
#include <streambuf>
#include <string>

namespace tarvex_cli {

class LineFilter : public std::streambuf {
 public:
  // Each line, its line feed included, is given to `filter` and what it answers goes to `out`.
  LineFilter(std::ostream& out, std::function<std::string(std::string)> filter)
      : out_(out), filter_(std::move(filter)) {}
  // Passes on the last line, which has no line feed. Call once the text is written.
  void finish();

 protected:
  int_type overflow(int_type c) override;
  std::streamsize xsputn(const char* s, std::streamsize n) override;

 private:
  void pass();

  std::ostream& out_;
  std::function<std::string(std::string)> filter_;
  std::string line_;  // the line being written, up to its line feed
};

}  // namespace tarvex_cli
