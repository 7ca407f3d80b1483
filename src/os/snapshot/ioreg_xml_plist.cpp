// SPDX-License-Identifier: MIT
// Splitting an `ioreg -a` XML plist into entries. The tags are read with the plist checks' tag
// reader (plist/xml_tags.h) and followed as libplist follows them, for the plain form only: <name>, </name> and <name/>
// without attributes or spaces, texts without markup, whitespace and comments between elements. Inside an entry's
// dictionary every key is followed by one value; the value of IORegistryEntryChildren is an array whose dictionaries
// are the child entries. ioreg sorts the keys, so an entry's name and ID come after its children's subtrees: the
// entry's place in registry order is taken when its <dict> opens (so the tree comes out in the order the whole-document
// reader gives) and filled in when it closes, from the text of its own pairs, which lie in at most two runs around the
// children.
#include "os/snapshot/ioreg_xml_plist.h"

#include <plist/plist.h>

#include <algorithm>
#include <string>
#include <vector>

#include "os/snapshot/ioreg_plist.h"
#include "plist/xml_tags.h"

namespace tvx::os::snapshot {

namespace {

using plist::isPlistSpace;

constexpr std::string_view kChildrenKey = "IORegistryEntryChildren";

// An element that holds no other: a text, or a boolean (`<true/>`).
bool isScalarName(std::string_view name) { return name == "true" || name == "false" || plist::isTextElement(name); }

struct Tag {
  enum Kind { Open, Close, Empty, Text } kind;
  std::string_view name;
  std::string_view text;  // a Text element's content
  bool is(Kind k, std::string_view n) const { return kind == k && name == n; }
  bool isKey() const { return (kind == Text || kind == Empty) && name == "key"; }
};

class XmlEntryReader {
 public:
  explicit XmlEntryReader(std::string_view xml) : xml_(xml) {}

  std::optional<ParsedTree> run() {
    if (!skipProlog() || !skipMisc()) return std::nullopt;
    auto top = nextTag();
    if (!top) return std::nullopt;
    if (top->is(Tag::Open, "dict"))
      openEntry(std::nullopt);
    else if (top->is(Tag::Open, "array"))
      open_.push_back(Frame::list(std::nullopt));
    else
      return std::nullopt;
    if (!walk() || !skipEpilog()) return std::nullopt;
    return std::move(tree_);
  }

 private:
  // An entry's dictionary being read, or an array of entries (an entry's children, or the top).
  struct Frame {
    bool isEntry;
    size_t index;          // the entry, or the entry whose children these are
    bool hasParent;        // a list only: false for the top array
    size_t begin;          // an entry: its first own pair, right after <dict>
    size_t childrenKey;    // where the IORegistryEntryChildren pair starts, or npos
    size_t afterChildren;  // where the pairs after the children pick up
    static Frame entry(size_t index, size_t begin) { return {true, index, false, begin, std::string_view::npos, 0}; }
    static Frame list(std::optional<size_t> parent) { return {false, parent.value_or(0), parent.has_value(), 0, 0, 0}; }
  };

  bool atEnd() const { return pos_ >= xml_.size(); }
  bool startsWith(std::string_view s) const { return xml_.substr(pos_).starts_with(s); }

  // Past whitespace and comments; false at the end or at other text.
  bool skipMisc() {
    while (true) {
      while (!atEnd() && isPlistSpace(xml_[pos_])) ++pos_;
      const auto past = plist::pastComment(xml_, pos_);
      if (!past) break;
      pos_ = *past;
    }
    return !atEnd() && xml_[pos_] == '<';
  }

  // Whether a declaration's end found at `end` is its end for libplist too, which passes over
  // an end inside double quotes.
  bool quotesClosedBefore(size_t end) const {
    const std::string_view declaration = xml_.substr(pos_, end - pos_);
    return std::count(declaration.begin(), declaration.end(), '"') % 2 == 0;
  }

  // The XML declaration, a DOCTYPE without an internal subset, comments, then <plist ...>.
  bool skipProlog() {
    while (skipMisc()) {
      if (startsWith("<?")) {
        size_t end = xml_.find("?>", pos_ + 1);
        if (end == std::string_view::npos || !quotesClosedBefore(end)) return false;
        pos_ = end + 2;
      } else if (startsWith("<!DOCTYPE")) {
        size_t end = xml_.find_first_of("[<>", pos_ + 9);
        if (end == std::string_view::npos || xml_[end] != '>' || !quotesClosedBefore(end)) return false;
        pos_ = end + 1;
      } else if (startsWith("<plist>") || startsWith("<plist ")) {
        size_t end = xml_.find_first_of("<>", pos_ + 6);
        if (end == std::string_view::npos || xml_[end] != '>' || xml_[end - 1] == '/' || !quotesClosedBefore(end))
          return false;
        pos_ = end + 1;
        return true;
      } else {
        return false;
      }
    }
    return false;
  }

  // </plist>, then nothing but whitespace and comments.
  bool skipEpilog() {
    if (!skipMisc() || !startsWith("</plist>")) return false;
    pos_ += 8;
    return !skipMisc() && atEnd();
  }

  // The tag at pos_ (a '<'), with a text element's content and closing tag; nothing for a tag of
  // a form or name libplist may read otherwise than this reader.
  std::optional<Tag> nextTag() {
    const auto tag = plist::xmlTagAt(xml_, pos_);
    if (!tag) return std::nullopt;
    const std::string_view name = tag->name;
    if (!isScalarName(name) && name != "dict" && name != "array") return std::nullopt;
    if (tag->plain()) {
      pos_ = tag->nameEnd() + 1;
      if (tag->closing || !isScalarName(name)) return Tag{tag->closing ? Tag::Close : Tag::Open, name, {}};
      // A text: up to the first markup, which must be its closing tag.
      const size_t end = xml_.find('<', pos_);
      if (end == std::string_view::npos) return std::nullopt;
      const std::string_view close = xml_.substr(end);
      if (!close.starts_with("</") || close.substr(2, name.size()) != name || close.substr(2 + name.size(), 1) != ">")
        return std::nullopt;
      Tag text{Tag::Text, name, xml_.substr(pos_, end - pos_)};
      pos_ = end + name.size() + 3;
      return text;
    }
    if (!plist::isPlainEmpty(xml_, *tag)) return std::nullopt;
    pos_ = tag->nameEnd() + 2;
    return Tag{Tag::Empty, name, {}};
  }

  // Past the rest of a value whose first tag was `first`.
  bool skipValue(const Tag& first) {
    if (first.kind == Tag::Text || first.kind == Tag::Empty) return !first.isKey();
    if (first.kind != Tag::Open) return false;
    nested_.assign(1, first.name);
    while (!nested_.empty()) {
      if (!skipMisc()) return false;
      auto tag = nextTag();
      if (!tag) return false;
      if (tag->kind == Tag::Open) {
        nested_.push_back(tag->name);
      } else if (tag->kind == Tag::Close) {
        if (tag->name != nested_.back()) return false;
        nested_.pop_back();
      }
    }
    return true;
  }

  void openEntry(std::optional<size_t> parent) {
    size_t index = tree_.entries.size();
    tree_.entries.push_back({});
    if (parent)
      tree_.entries[*parent].children.push_back(index);
    else
      tree_.tops.push_back(index);
    open_.push_back(Frame::entry(index, pos_));
  }

  // The entry's own pairs as a document of their own, read by libplist as the whole-document
  // reader reads an entry; false where that reader would refuse the entry.
  bool finishEntry(const Frame& f, size_t close) {
    document_.assign("<plist><dict>");
    if (f.childrenKey == std::string_view::npos) {
      document_.append(xml_.substr(f.begin, close - f.begin));
    } else {
      document_.append(xml_.substr(f.begin, f.childrenKey - f.begin));
      document_.append(xml_.substr(f.afterChildren, close - f.afterChildren));
    }
    document_.append("</dict></plist>");
    plist_t raw = nullptr;
    plist_from_xml(document_.data(), static_cast<uint32_t>(document_.size()), &raw);
    plist::PlistPtr node(raw);
    if (!node) return false;
    auto entry = plistEntry(node.get(), f.index);
    if (!entry.ok()) return false;
    ParsedEntry& reserved = tree_.entries[f.index];
    entry->children = std::move(reserved.children);
    reserved = std::move(*entry);
    return true;
  }

  // One step inside an entry's dictionary: a pair, or its end.
  bool entryStep(size_t tagBegin, const Tag& tag) {
    Frame& f = open_.back();
    if (tag.is(Tag::Close, "dict")) {
      if (!finishEntry(f, tagBegin)) return false;
      open_.pop_back();
      return true;
    }
    // Keys are compared as written: one that could be IORegistryEntryChildren only once its
    // character references are decoded is left to libplist.
    if (!tag.isKey() || tag.text.find('&') != std::string_view::npos || !skipMisc()) return false;
    auto value = nextTag();
    if (!value) return false;
    if (tag.text != kChildrenKey) return skipValue(*value);
    if (f.childrenKey != std::string_view::npos) return false;
    f.childrenKey = tagBegin;
    if (value->is(Tag::Empty, "array")) {
      f.afterChildren = pos_;
      return true;
    }
    if (!value->is(Tag::Open, "array")) return false;
    open_.push_back(Frame::list(f.index));
    return true;
  }

  // One step inside an array of entries: an entry's start, or the array's end.
  bool listStep(const Tag& tag) {
    const Frame f = open_.back();
    if (tag.is(Tag::Open, "dict")) {
      openEntry(f.hasParent ? std::optional<size_t>(f.index) : std::nullopt);
      return true;
    }
    if (!tag.is(Tag::Close, "array")) return false;
    open_.pop_back();
    if (!open_.empty()) open_.back().afterChildren = pos_;
    return true;
  }

  bool walk() {
    while (!open_.empty()) {
      if (!skipMisc()) return false;
      const size_t tagBegin = pos_;
      auto tag = nextTag();
      if (!tag) return false;
      if (!(open_.back().isEntry ? entryStep(tagBegin, *tag) : listStep(*tag))) return false;
    }
    return true;
  }

  std::string_view xml_;
  size_t pos_ = 0;
  std::vector<Frame> open_;
  std::vector<std::string_view> nested_;  // the arrays and dictionaries open inside a value
  std::string document_;                  // the entry being handed to libplist, its buffer kept from one to the next
  ParsedTree tree_;
};

}  // namespace

std::optional<ParsedTree> readXmlPlistEntries(std::string_view xml) { return XmlEntryReader(xml).run(); }

}  // namespace tvx::os::snapshot
