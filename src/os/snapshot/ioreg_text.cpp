// SPDX-License-Identifier: MIT
// Reading the `ioreg -l` tree text line by line. The drawing characters ("|", spaces) before a
// line's content carry no information beyond the column of "+-o", which is twice the depth.
//
// A property's value normally fills the rest of its line. It runs on over the next lines when
// those are no lines of the tree: every property line of an entry starts with the same drawing
// characters and a quote, and the entry's closing brace stands two columns to the left, so the
// first line that starts either way ends the value. The line feeds in between belong to the value.
//
// ioreg prints an entry with several parents below each of them, its properties and subtree
// again each time (a quarter of a laptop's dump). The entry is one, and its first printing says
// all: the properties of a printing again are passed over unread, which saves their memory and
// says each warning once.
//
// What is refused and what is left out: a tree out of order (an entry out of its nesting, text
// where the tree has none, a file that ends inside an entry's braces) refuses the dump, since no
// entry's place could be trusted after it; a value that is no ioreg value (a publisher's
// "<--->" or "<redacted>", a line cut at the terminal's width) costs only that property, which is
// left out with a warning.
#include "os/snapshot/ioreg_text.h"

#include <algorithm>
#include <cstring>
#include <optional>
#include <string>
#include <vector>

#include "foundation/text_scan.h"
#include "os/entry_id_index.h"

namespace tvx::os::snapshot {

namespace {

// The parts of an entry line after "+-o ": `Name@location  <class A:B:C, id 0x1000002a0, ...>`.
struct Header {
  std::string name;
  std::optional<std::string> location;
  std::string classChain;  // as the line gives it: the top class first, the entry's own last
  std::optional<uint64_t> entryID;
  bool cut = false;  // the line ended before its closing '>'
};

Result<Header> parseHeader(std::string_view text) {
  const size_t open = text.rfind("  <");
  if (open == std::string_view::npos) return Refusal{"an entry line needs \"  <class ...>\" after the name"};
  Header h;
  // An empty name is allowed: the device-tree plane has entries known only by their location.
  const std::string_view fullName = text.substr(0, open);
  const size_t at = fullName.find('@');
  h.name = std::string(fullName.substr(0, at));
  if (at != std::string_view::npos) h.location = std::string(fullName.substr(at + 1));

  std::string_view inner = text.substr(open + 3);
  if (inner.ends_with('>')) {
    inner.remove_suffix(1);
  } else {
    // Output clipped at a terminal's width: only the fields a ", " closes are whole.
    h.cut = true;
    const size_t lastComma = inner.rfind(", ");
    inner = lastComma == std::string_view::npos ? std::string_view() : inner.substr(0, lastComma);
  }
  while (!inner.empty()) {
    const size_t comma = inner.find(", ");
    const std::string_view field = inner.substr(0, comma);
    inner = comma == std::string_view::npos ? std::string_view() : inner.substr(comma + 2);
    if (field.starts_with("class ")) {
      // `ioreg -i` names the superclasses too, the root class first and the entry's own last.
      const std::string_view chain = field.substr(6);
      if (chain.empty() || chain.front() == ':' || chain.back() == ':' || chain.find("::") != std::string_view::npos)
        return Refusal{"an empty class name in the entry line's class chain"};
      h.classChain = std::string(chain);
    } else if (field.starts_with("id 0x")) {
      const auto id = tvx::wholeNumber<uint64_t>(field.substr(5), 16);
      if (!id) return Refusal{"malformed entry id"};
      h.entryID = *id;
    }
  }
  if (h.classChain.empty()) return Refusal{"an entry line without its class"};
  return h;
}

// The first offset in the line that is not a drawing character.
size_t contentStart(std::string_view line) {
  size_t i = 0;
  while (i < line.size() && (line[i] == ' ' || line[i] == '|')) ++i;
  return i;
}

// Where the loader puts the entries it reads, in the dump's order: each entered below the open
// entry one level up, then given its properties. enter() says whether the dump printed the entry
// before (its ID came before), whose properties are then not read again.

// Into a tree of the whole dump.
class TreeSink {
 public:
  Result<bool> enter(size_t depth, ParsedEntry&& entry) {
    const size_t index = tree.entries.size();
    const std::optional<uint64_t> id = entry.entryID;
    tree.entries.push_back(std::move(entry));
    path_.resize(depth);
    if (depth == 0)
      tree.tops.push_back(index);
    else
      tree.entries[path_.back()].children.push_back(index);
    path_.push_back(index);
    if (!id) return false;
    auto idOf = [this](EntryIdIndex::Ref ref) { return *tree.entries[ref].entryID; };
    if (auto first = firstPrintings_.find(*id, idOf)) {
      const ParsedEntry& printed = tree.entries[*first];
      return tree.entries[index].sameEntryAs(printed.name, printed.className());
    }
    firstPrintings_.insert(static_cast<EntryIdIndex::Ref>(index), idOf);
    return false;
  }
  void property(std::string&& key, Value&& value) {
    tree.entries.back().properties.insert_or_assign(std::move(key), std::move(value));
  }
  Result<void> end() { return {}; }

  ParsedTree tree;

 private:
  std::vector<size_t> path_;     // the open entries, by depth
  EntryIdIndex firstPrintings_;  // the entries whose ID came first, by ID
};

// Into a registry plane, each entry installed once its properties are read: the dump never
// stands in memory as a tree.
class InstallSink {
 public:
  explicit InstallSink(PlaneInstaller& installer) : installer_(installer) {}

  Result<bool> enter(size_t depth, ParsedEntry&& entry) {
    if (auto flushed = flush(); !flushed.ok()) return std::move(flushed).refusal();
    path_.resize(depth);
    const bool printedBefore = installer_.placed(entry);
    pending_ = std::move(entry);
    return printedBefore;
  }
  void property(std::string&& key, Value&& value) {
    pending_->properties.insert_or_assign(std::move(key), std::move(value));
  }
  Result<void> end() { return flush(); }

 private:
  // Installs the entry read last below the open entry one level up, and opens it in turn.
  Result<void> flush() {
    if (!pending_) return {};
    auto ref = installer_.install(path_.empty() ? installer_.root() : path_.back(), *pending_);
    pending_.reset();
    if (!ref.ok()) return std::move(ref).refusal();
    path_.push_back(*ref);
    return {};
  }

  PlaneInstaller& installer_;
  std::vector<RegistryBuilder::EntryRef> path_;  // the installed entries open at each depth
  std::optional<ParsedEntry> pending_;
};

// Offsets count from the start of the text; only the text from the start of the line being read
// on is kept, so that reading a dump a piece at a time holds little of it at once. A failure to
// read or to install is the answer as it is, without a place in the text.
template <class Sink>
class TextLoader {
 public:
  TextLoader(std::string_view text, Sink& sink) : window_(text), ended_(true), sink_(sink) {}
  TextLoader(const TextPieces& more, Sink& sink) : more_(&more), sink_(sink) {}

  // What the reader left out, each with its place.
  Result<std::vector<Refusal>> run() {
    while (lineAhead()) {
      const size_t lineStart = next_;
      keep_ = lineStart;
      const std::string_view line = takeLine();
      firstLine_ = lineNumber_;
      auto read = line_(line, lineStart);
      if (failure_) return std::move(*failure_);  // the text was cut by the failure, not by its writer
      if (!read.ok()) return std::move(read).refusal().onLine(firstLine_);
    }
    if (failure_) return std::move(*failure_);
    if (braceOpen_) return Refusal::atLine(lineNumber_, "the last entry's properties are not closed");
    if (auto ended = sink_.end(); !ended.ok()) return std::move(ended).refusal();
    return std::move(warnings_);
  }

 private:
  size_t windowEnd() const { return base_ + window_.size(); }
  // The kept text from `from` to `to`; valid until the next read.
  std::string_view span(size_t from, size_t to) const { return window_.substr(from - base_, to - from); }

  // Appends the next piece; false at the end of the text or when reading failed. The text before
  // the line being read is let go first.
  bool readMore() {
    if (ended_) return false;
    owned_.erase(0, keep_ - base_);
    base_ = keep_;
    auto more = (*more_)(owned_);
    window_ = owned_;
    if (!more.ok()) {
      failure_ = std::move(more).refusal();
      ended_ = true;
    } else {
      ended_ = !*more;
    }
    return !ended_;
  }

  // Whether a line starts at next_.
  bool lineAhead() {
    while (next_ == windowEnd() && readMore()) {
    }
    return next_ < windowEnd();
  }

  // Where the line that starts at `from` ends: its line feed, else the end of the text.
  size_t lineEnd(size_t from) {
    for (size_t searched = from;;) {
      if (searched < windowEnd()) {
        const char* begin = window_.data() + (searched - base_);
        if (const auto* feed = static_cast<const char*>(std::memchr(begin, '\n', windowEnd() - searched)))
          return searched + static_cast<size_t>(feed - begin);
      }
      searched = windowEnd();  // what the next piece adds is searched next
      if (!readMore()) return windowEnd();
    }
  }

  // The line at next_, without its line feed and the blanks before it; moves next_ past it.
  std::string_view takeLine() {
    const size_t start = next_;
    const size_t end = lineEnd(start);
    next_ = end < windowEnd() ? end + 1 : end;
    ++lineNumber_;
    return tvx::trimEnd(span(start, end), tvx::kBlanksAndCarriageReturn);
  }

  // The line at next_ without taking it.
  std::string_view peekLine() {
    const size_t end = lineEnd(next_);
    return span(next_, end);
  }

  Result<void> line_(std::string_view line, size_t lineStart) {
    const size_t start = contentStart(line);
    if (start == line.size()) return {};
    const std::string_view content = line.substr(start);
    if (content.starts_with("+-o ")) return entry(start, content.substr(4));
    if (content == "{") {
      if (!entered_ || braceOpen_) return Refusal{"'{' without an entry before it"};
      braceOpen_ = true;
      return {};
    }
    if (content == "}") {
      if (!braceOpen_) return Refusal{"'}' without an open '{'"};
      braceOpen_ = false;
      return {};
    }
    if (content.front() == '"') return property(line, start, lineStart);
    return Refusal{"unexpected text \"" + std::string(content.substr(0, 40)) + "\""};
  }

  Result<void> entry(size_t column, std::string_view text) {
    if (braceOpen_) return Refusal{"a new entry inside the properties of the one before"};
    // A dump pasted into a page with every line indented alike (forums indent code by four
    // blanks) has its top entries at that column rather than the first.
    if (!indent_) indent_ = column;
    if (column < *indent_) return Refusal{"an entry to the left of the first entry"};
    if ((column - *indent_) % 2 != 0) return Refusal{"\"+-o\" at an odd column"};
    const size_t depth = (column - *indent_) / 2;
    if (depth > depth_) return Refusal{"an entry deeper than one below its parent"};
    if (depth >= kMaxEntryDepth)
      return Refusal{"entries nested more than " + std::to_string(kMaxEntryDepth) + " deep (the " +
                     std::string(kEntryDepthLimitName) + ")"};
    auto header = parseHeader(text);
    if (!header.ok()) return std::move(header).refusal();
    if (header->cut)
      warn(firstLine_, column + 5 + text.size(), "an entry line cut short: its fields after the last comma");

    auto printedBefore = sink_.enter(depth, ParsedEntry{std::move(header->classChain),
                                                        std::move(header->name),
                                                        std::move(header->location),
                                                        header->entryID,
                                                        {},
                                                        {}});
    if (!printedBefore.ok()) {
      failure_ = std::move(printedBefore).refusal();
      return {};
    }
    depth_ = depth + 1;
    entered_ = true;
    printedBefore_ = *printedBefore;
    return {};
  }

  // Whether a line starts the way the tree's lines that follow a property do: the next property
  // (the same drawing characters, then a quote) or the closing brace two columns to the left; or
  // an entry line, where a dump that lost an entry's closing brace goes on.
  static bool continuesTree(std::string_view line, std::string_view prefix) {
    if (line.size() > prefix.size() && line.starts_with(prefix) && line[prefix.size()] == '"') return true;
    if (line.substr(contentStart(line)).starts_with("+-o ")) return true;
    const std::string_view bracePrefix = prefix.substr(0, prefix.size() < 2 ? 0 : prefix.size() - 2);
    return line.size() > bracePrefix.size() && line.starts_with(bracePrefix) && line[bracePrefix.size()] == '}';
  }

  Result<void> property(std::string_view line, size_t column, size_t lineStart) {
    if (!braceOpen_) return Refusal{"a property outside an entry's braces"};
    const std::string_view content = line.substr(column);
    // The key's closing quote: searched for past the opening one, which " = " may follow too.
    const size_t sep = content.find("\" = ", 1);
    if (sep == std::string_view::npos) {
      if (content.ends_with("\" =")) return {};  // ioreg showed nothing for the value: left out
      warn(firstLine_, column + 1, "a property line without \"key\" = value");
      return {};
    }
    const size_t keyStart = lineStart + column + 1;
    const size_t keyEnd = lineStart + column + sep;
    const size_t valueColumn = column + sep + 5;  // 1-based
    const size_t valueStart = lineStart + column + sep + 4;
    size_t valueEnd = lineStart + line.size();

    // Lines that are no lines of the tree continue the value. Reading on may move the kept text,
    // so what this line holds is found again by its offsets.
    while (lineAhead()) {
      const std::string_view next = peekLine();
      if (continuesTree(next, span(lineStart, lineStart + column))) break;
      const size_t continuation = next_;
      valueEnd = continuation + takeLine().size();
    }
    if (printedBefore_) return {};

    const std::string_view key = span(keyStart, keyEnd);
    auto value = parseIoregTextValue(span(valueStart, valueEnd), true, valueColumn);
    if (!value.ok()) {
      const Refusal& why = value.refusal();
      place(valueStart, valueStart + (why.column - valueColumn), valueColumn, why.message, key);
      return {};
    }
    sink_.property(std::string(key), std::move(*value));
    return {};
  }

  // The warning for a value left out, placed at the line and column where reading it stopped.
  void place(size_t valueStart, size_t stop, size_t valueColumn, const std::string& why, std::string_view key) {
    const std::string_view read = span(valueStart, stop);
    const size_t feeds = static_cast<size_t>(std::count(read.begin(), read.end(), '\n'));
    const size_t lastFeed = read.rfind('\n');
    const size_t column = lastFeed == std::string_view::npos ? valueColumn + read.size() : read.size() - lastFeed;
    warn(firstLine_ + feeds, column, "the value of \"" + std::string(key) + "\" is no ioreg value (" + why + ")");
  }

  void warn(size_t line, size_t column, std::string what) {
    Refusal warning = Refusal::atColumn(column, std::move(what));
    warning.line = line;
    warnings_.push_back(std::move(warning));
  }

  std::string_view window_;           // the text kept: owned_, or the whole text when given whole
  std::string owned_;                 // the pieces read and still kept
  size_t base_ = 0;                   // the offset of window_'s first byte
  size_t keep_ = 0;                   // the start of the line being read: nothing from here on is let go
  const TextPieces* more_ = nullptr;  // where pieces come from; none for a text given whole
  bool ended_ = false;                // no piece follows
  std::optional<Refusal> failure_;    // why reading the next piece failed
  size_t next_ = 0;                   // the offset of the next line to take
  size_t lineNumber_ = 0;             // of the last line taken
  size_t firstLine_ = 0;              // of the line the entry or property being read starts on
  Sink& sink_;
  std::vector<Refusal> warnings_;
  std::optional<size_t> indent_;  // the column of the first entry, which every line shares
  size_t depth_ = 0;              // of the open entries: the next entry may stand at most this deep
  bool entered_ = false;          // an entry came
  bool braceOpen_ = false;
  bool printedBefore_ = false;  // the current entry's ID came before in this dump
};

template <class Text>
Result<ParsedTree> readTree(const Text& text) {
  TreeSink sink;
  auto warnings = TextLoader<TreeSink>(text, sink).run();
  if (!warnings.ok()) return std::move(warnings).refusal();
  sink.tree.warnings = std::move(*warnings);
  return std::move(sink.tree);
}

}  // namespace

Result<ParsedTree> parseIoregText(std::string_view text) { return readTree(text); }

Result<ParsedTree> parseIoregText(const TextPieces& more) { return readTree(more); }

Result<std::vector<Refusal>> installIoregText(const TextPieces& more, RegistryBuilder& builder, Plane plane) {
  PlaneInstaller installer(builder, plane);
  InstallSink sink(installer);
  return TextLoader<InstallSink>(more, sink).run();
}

}  // namespace tvx::os::snapshot
