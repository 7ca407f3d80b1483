// SPDX-License-Identifier: MIT
// The JSON stream: containers opened and closed by hand, whole values through nlohmann::json.
#include "json_stream.h"

#include <ostream>

#include "mask.h"
#include "value_format.h"

namespace tarvex_cli {

void JsonStream::beginObject() {
  beginMember();
  out_ << '{';
  empty_.push_back(true);
}

void JsonStream::key(const std::string& key) {
  beginMember();
  out_ << jsonText(masker_ ? masker_->text(key) : key) << (indent_ < 0 ? ":" : ": ");
  afterKey_ = true;
}

void JsonStream::endObject() { end('}'); }

void JsonStream::beginArray() {
  beginMember();
  out_ << '[';
  empty_.push_back(true);
}

void JsonStream::endArray() { end(']'); }

void JsonStream::value(const nlohmann::json& value) {
  beginMember();
  writeIndented(jsonText(masker_ ? masker_->json(value) : value, indent_));
}

bool JsonStream::good() const { return static_cast<bool>(out_); }

void JsonStream::beginMember() {
  if (afterKey_) {
    afterKey_ = false;
    return;
  }
  if (empty_.empty()) return;
  if (indent_ < 0) {
    if (!empty_.back()) out_ << ',';
  } else {
    out_ << (empty_.back() ? "\n" : ",\n") << std::string(static_cast<size_t>(indent_) * empty_.size(), ' ');
  }
  empty_.back() = false;
}

void JsonStream::end(char close) {
  const bool wasEmpty = empty_.back();
  empty_.pop_back();
  // nlohmann::json writes an empty container as "{}" or "[]", on its opening line.
  if (!wasEmpty && indent_ >= 0) out_ << '\n' << std::string(static_cast<size_t>(indent_) * empty_.size(), ' ');
  out_ << close;
}

// A value's text as nlohmann::json indents it at the top, moved in to the open containers' depth.
// Its line breaks are all between members, since a JSON string holds none unescaped.
void JsonStream::writeIndented(const std::string& text) {
  const std::string indent(indent_ < 0 ? 0 : static_cast<size_t>(indent_) * empty_.size(), ' ');
  size_t start = 0;
  for (size_t at; (at = text.find('\n', start)) != std::string::npos; start = at + 1)
    out_.write(text.data() + start, static_cast<std::streamsize>(at + 1 - start)) << indent;
  out_.write(text.data() + start, static_cast<std::streamsize>(text.size() - start));
}

}  // namespace tarvex_cli
