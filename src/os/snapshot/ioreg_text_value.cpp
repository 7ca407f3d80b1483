// SPDX-License-Identifier: MIT
// The value grammar of `ioreg -l`. ioreg escapes nothing inside quotes, so a closing quote is
// recognised by what follows it: a delimiter of the enclosing value, or the end of the text for a
// value that is all that is left on its line. A string may run over several lines (a Wi-Fi
// driver's hardware version text holds line feeds); the tree reader then hands in the lines
// together, and the line feeds stay in the string. Where ioreg printed nothing at all for a value
// (an object it cannot show), the value is left out.
//
// The reader is one pass over the text without copies of it: values are built in place, and the
// items of arrays gather on one shared stack so that each array is allocated once at its final
// size (a dump's arrays of arrays would otherwise waste a quarter of their memory on growth).
#include <charconv>
#include <cstring>
#include <string>
#include <vector>

#include "foundation/text_scan.h"
#include "os/snapshot/ioreg_text.h"

namespace tvx::os::snapshot {

namespace {

class ValueParser {
 public:
  explicit ValueParser(std::string_view text) : text_(text) {}

  bool whole(bool wholeLine, Value& out) {
    if (wholeLine && peek() == '"') {
      // The string runs to the last quote of the text.
      const size_t last = text_.find_last_of('"');
      if (last == 0) return fail("unterminated string");
      out = Value(std::string(text_.substr(1, last - 1)));
      pos_ = last + 1;
    } else if (!value(out, 0)) {
      return false;
    }
    if (pos_ != text_.size()) return fail("unexpected text after the value");
    return true;
  }

  // Where reading stopped and why, once whole() answered false.
  size_t stoppedAt() const { return failedAt_; }
  std::string why() && { return std::move(why_); }

 private:
  char peek() const { return pos_ < text_.size() ? text_[pos_] : '\0'; }
  bool atEnd() const { return pos_ >= text_.size(); }

  bool fail(std::string what) {
    if (why_.empty()) {
      failedAt_ = pos_;
      why_ = std::move(what);
    }
    return false;
  }

  // The quoted run that starts at pos_, up to the first quote that one of `followers` follows
  // (or that ends the text). Leaves pos_ after the closing quote.
  bool quoted(std::string_view followers, std::string_view& run) {
    const char* const begin = text_.data();
    const char* const end = begin + text_.size();
    const char* from = begin + pos_ + 1;
    while (from < end) {
      const auto* q = static_cast<const char*>(std::memchr(from, '"', static_cast<size_t>(end - from)));
      if (!q) break;
      if (q + 1 == end || followers.find(q[1]) != std::string_view::npos) {
        run = std::string_view(begin + pos_ + 1, static_cast<size_t>(q - begin) - pos_ - 1);
        pos_ = static_cast<size_t>(q - begin) + 1;
        return true;
      }
      from = q + 1;
    }
    return fail("unterminated string");
  }

  bool literal(std::string_view word) {
    if (text_.size() - pos_ < word.size()) return false;
    for (size_t i = 0; i < word.size(); ++i)
      if (text_[pos_ + i] != word[i]) return false;
    pos_ += word.size();
    return true;
  }

  bool value(Value& out, size_t depth) {
    if (depth >= kMaxValueNesting) return fail("values nested too deeply");
    switch (peek()) {
      case '"': {
        std::string_view run;
        if (!quoted(",)]}=", run)) return false;
        out = Value(std::string(run));
        return true;
      }
      case '<':
        return data(out);
      case '(':
        return array(')', out, depth);
      case '[':  // a set, printed in brackets; kept as an array, since the registry holds no sets
        return array(']', out, depth);
      case '{':
        return dictionary(out, depth);
      default:
        break;
    }
    const char c = peek();
    if (c == '-' || (c >= '0' && c <= '9')) return number(out);
    if (literal("Yes")) {
      out = Value(true);
      return true;
    }
    if (literal("No")) {
      out = Value(false);
      return true;
    }
    if (atEnd()) return fail("a value is missing");
    return fail(std::string("unexpected '") + c + "'");
  }

  bool number(Value& out) {
    const char* begin = text_.data() + pos_;
    const char* end = text_.data() + text_.size();
    uint64_t bits = 0;
    std::from_chars_result r{};
    if (*begin == '-') {
      int64_t negative = 0;
      r = std::from_chars(begin, end, negative);
      bits = static_cast<uint64_t>(negative);
    } else if (end - begin > 2 && begin[0] == '0' && (begin[1] == 'x' || begin[1] == 'X')) {
      r = std::from_chars(begin + 2, end, bits, 16);
    } else {
      r = std::from_chars(begin, end, bits);
    }
    if (r.ec == std::errc() && r.ptr != end && (*r.ptr == '.' || *r.ptr == 'e' || *r.ptr == 'E')) {
      double d = 0;  // a floating value, as this library writes one (ioreg itself never does)
      r = std::from_chars(begin, end, d);
      if (r.ec != std::errc()) return fail("malformed number");
      pos_ = static_cast<size_t>(r.ptr - text_.data());
      out = Value(Number::float64(d));
      return true;
    }
    if (r.ec == std::errc::result_out_of_range) return fail("number out of range");
    if (r.ec != std::errc()) return fail("malformed number");
    pos_ = static_cast<size_t>(r.ptr - text_.data());
    out = Value(dumpNumber(bits));
    return true;
  }

  // The text of <"text","text"> that starts at pos_. ioreg prints a text's own quotes as they are
  // (a JSON or XML document, an EFI boot device's property list), and those come in pairs: a quote
  // ends the text where the text before it holds an even number of quotes and `>` or `,"`
  // follows. A text whose quotes do not pair is read to the first quote those follow, as before;
  // the paired reading gives up at the first `">` that ends the enclosing value too, so that no
  // text is searched past the end of its own value.
  bool dataText(std::string_view& run) {
    const size_t open = pos_;
    bool even = true;
    for (size_t q = text_.find('"', open + 1); q != std::string_view::npos; q = text_.find('"', q + 1)) {
      const char next = q + 1 < text_.size() ? text_[q + 1] : '\0';
      const bool closes = next == '>' || (next == ',' && q + 2 < text_.size() && text_[q + 2] == '"');
      if (closes && even) {
        run = text_.substr(open + 1, q - open - 1);
        pos_ = q + 1;
        return true;
      }
      if (next == '>' && endsEnclosingValue(q + 2)) break;
      even = !even;
    }
    return quoted(",>", run);
  }

  // Whether what stands at `at` may follow a whole value: the end, or a delimiter of a list.
  bool endsEnclosingValue(size_t at) const {
    return at >= text_.size() || std::string_view(",)]}").find(text_[at]) != std::string_view::npos;
  }

  // <hex digits>, or <"text","text"> where each text stands for its bytes and one zero byte.
  bool data(Value& out) {
    ++pos_;
    Data d;
    if (peek() == '"') {
      while (true) {
        std::string_view run;
        if (!dataText(run)) return false;
        d.bytes.insert(d.bytes.end(), run.begin(), run.end());
        d.bytes.push_back(0);
        if (peek() == '>') break;
        ++pos_;  // the comma
        if (peek() != '"') return fail("expected a quoted text in data");
      }
    } else {
      // The digit pairs up to the closing '>'; a pair that does not decode is shown at its first digit.
      const size_t close = text_.find('>', pos_);
      const std::string_view digits = text_.substr(pos_, close == std::string_view::npos ? close : close - pos_);
      d.bytes.reserve(digits.size() / 2);
      const size_t read = tvx::appendHexBytes(digits, d.bytes);
      pos_ += read - read % 2;
      if (read != digits.size()) return fail("malformed hex data");
      if (close == std::string_view::npos) return fail("unterminated data");
    }
    ++pos_;  // '>'
    out = Value(std::move(d));
    return true;
  }

  // A delimited list: items separated by ',', up to `close`. An item may be empty where ioreg
  // printed nothing for a value it cannot show; that item is left out.
  template <class ReadItem>
  bool list(char close, ReadItem&& readItem) {
    ++pos_;
    while (peek() != close) {
      if (peek() != ',' && !readItem()) return false;
      if (peek() == close) break;
      if (peek() != ',') return fail(std::string("expected ',' or '") + close + "'");
      ++pos_;
    }
    ++pos_;
    return true;
  }

  bool array(char close, Value& out, size_t depth) {
    const size_t mark = stack_.size();
    const bool ok = list(close, [&] {
      Value item(false);
      if (!value(item, depth + 1)) return false;
      stack_.push_back(std::move(item));
      return true;
    });
    if (ok) {
      out = Value(Array(std::make_move_iterator(stack_.begin() + static_cast<std::ptrdiff_t>(mark)),
                        std::make_move_iterator(stack_.end())));
    }
    stack_.resize(mark, Value(false));
    return ok;
  }

  bool dictionary(Value& out, size_t depth) {
    out = Value(Dictionary());
    Dictionary& entries = *out.asDictionary();
    return list('}', [&] {
      if (peek() != '"') return fail("expected a quoted key in a dictionary");
      std::string_view key;
      if (!quoted("=", key)) return false;
      if (peek() != '=') return fail("expected '=' after a key");
      ++pos_;
      if (peek() == ',' || peek() == '}') return true;
      // Read straight into the dictionary's own slot; a key given twice keeps its last value.
      // (emplace walks the tree once; try_emplace would look the key up, then check its hint.)
      auto [slot, fresh] = entries.emplace(std::string(key), false);
      if (!fresh) slot->second = Value(false);
      if (value(slot->second, depth + 1)) return true;
      entries.erase(slot);
      return false;
    });
  }

  std::string_view text_;
  size_t pos_ = 0;
  size_t failedAt_ = 0;
  std::string why_;
  std::vector<Value> stack_;  // the items of the arrays being read, innermost last
};

}  // namespace

Result<Value> parseIoregTextValue(std::string_view text, bool wholeLine, size_t column0) {
  ValueParser parser(text);
  Value value(false);
  if (!parser.whole(wholeLine, value)) {
    const size_t column = column0 + parser.stoppedAt();
    return Refusal::atColumn(column, std::move(parser).why());
  }
  return value;
}

}  // namespace tvx::os::snapshot
