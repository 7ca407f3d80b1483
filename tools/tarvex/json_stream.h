// SPDX-License-Identifier: MIT
// A JSON document written as it is made, a value at a time, in the very text that nlohmann::json
// gives for the whole document with an indent of two (jsonText): a report as large as a registry
// tree of many entries can then go to the output without ever being one value in memory. A stream
// made with an indent of -1 writes the same document on one line, as jsonText(doc) gives it.
#pragma once

#include <iosfwd>
#include <nlohmann/json.hpp>
#include <string>
#include <vector>

namespace tarvex_cli {

class Masker;

class JsonStream {
 public:
  explicit JsonStream(std::ostream& out, int indent = 2) : out_(out), indent_(indent) {}

  // Every key and value written from now on is masked by it; none: written as it is.
  void maskWith(const Masker* masker) { masker_ = masker; }

  void beginObject();
  // The next member's key. nlohmann::json writes an object's keys in ascending byte order, so the
  // keys of an object must come in that order for the text to be the same.
  void key(const std::string& key);
  void endObject();
  void beginArray();
  void endArray();
  // A whole value: an object member's after its key, an array's element, or the document.
  void value(const nlohmann::json& value);

  // False once the output has failed: a long listing may stop making what cannot be written.
  bool good() const;

 private:
  // The comma and line break before a container's next member, or nothing after a key.
  void beginMember();
  void end(char close);
  void writeIndented(const std::string& text);

  std::ostream& out_;
  int indent_;  // spaces per level; -1: no line breaks at all
  const Masker* masker_ = nullptr;
  std::vector<bool> empty_;  // for each open container: whether it has no member yet
  bool afterKey_ = false;
};

}  // namespace tarvex_cli
