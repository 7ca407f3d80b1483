// SPDX-License-Identifier: MIT
// Reading a keyed archive, the property list that Foundation's keyed archiver writes: a dictionary
// with "$archiver" = "NSKeyedArchiver", "$top" naming the archived roots and "$objects", an array
// that holds every archived object once. Values refer to objects by UID, an index into "$objects";
// index 0 is the string "$null", the reference to nothing. An archived object is a dictionary
// whose "$class" names a class description ({"$classname", "$classes": the class and its
// superclasses}); collections keep their members as UIDs under "NS.objects" (and "NS.keys").
//
// The reader never follows references further than one step per call, so reference loops in a
// crafted archive cannot make it loop; the caller that walks a graph of objects checks that graph.
// What it copies out (texts, bytes, collection members, the plists it holds as bytes) is counted
// against one budget of a few times the archive's size, the budget that libplist's copies of the
// archive's own shared objects draw on first, so objects that refer to one another many times
// cannot expand it without bound. Every refusal names the object number, or the byte offset where
// the plist is unreadable.
#pragma once

#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "foundation/result.h"
#include "os/snapshot/ioreg_plist.h"

namespace tvx::os::snapshot {

class KeyedArchive {
 public:
  using ObjectIndex = uint64_t;

  // A value of the archive: one of its objects, or a value an object holds inline (a number, a
  // boolean, bytes), together with the number of the object it is or sits in, for messages.
  struct Node {
    plist_t plist = nullptr;
    ObjectIndex object = 0;
  };

  // The archive in the bytes (binary or XML plist), once its frame is sound: "$archiver",
  // "$objects" with "$null" first, "$top" a dictionary of references.
  [[nodiscard]] static Result<KeyedArchive> read(std::string_view bytes);

  size_t objectCount() const { return objects_.size(); }

  // The object "$top" names under key.
  [[nodiscard]] Result<Node> top(std::string_view key) const;
  // An object's member: the value under key, a reference followed to its object; nothing when the
  // object has no such key or the reference is to "$null".
  [[nodiscard]] Result<std::optional<Node>> member(const Node& object, std::string_view key) const;
  // The same for a member the caller cannot do without.
  [[nodiscard]] Result<Node> required(const Node& object, std::string_view key) const;

  // A text: a plain string, or an archived NSString (its "NS.string").
  [[nodiscard]] Result<std::string> text(const Node& node) const;
  // Bytes: plain data, or an archived NSData (its "NS.bytes").
  [[nodiscard]] Result<std::string> bytes(const Node& node) const;
  // A boolean held inline; false when the object lacks the key.
  [[nodiscard]] Result<bool> flag(const Node& object, std::string_view key) const;
  // A property list held as bytes (an entry's properties), read with its shared objects' copies
  // drawn from the archive's budget; a refusal gives the offset in those bytes.
  [[nodiscard]] Result<plist::PlistPtr> plist(std::string_view bytes) const;
  // The members of an archived NSArray, NSSet or NSOrderedSet, in order, each followed to its object.
  [[nodiscard]] Result<std::vector<Node>> items(const Node& node) const;
  // The keys and values of an archived NSDictionary, in order, each followed to its object.
  [[nodiscard]] Result<std::vector<std::pair<Node, Node>>> pairs(const Node& node) const;

  // "object N: what", for a caller that refuses what it found.
  [[nodiscard]] static Refusal refuse(const Node& at, const std::string& what);

 private:
  KeyedArchive() = default;

  // The object a UID names; a refusal (naming the holder) for one beyond "$objects".
  Result<Node> follow(const Node& holder, plist_t value) const;
  // Whether an archived object's class is, or descends from, the given class.
  Result<bool> isKindOf(const Node& object, std::string_view className) const;
  Result<std::vector<Node>> references(const Node& object, const char* key) const;
  // Counts bytes copied out against the budget; a refusal once it is spent.
  Result<void> spend(const Node& at, uint64_t bytes) const;

  plist::PlistPtr root_;
  std::vector<plist_t> objects_;
  mutable uint64_t budget_ = 0;
  // What isKindOf found, per class description and class: a description shared by every object
  // of its class has its "$classes" read once per class asked, however long it is.
  mutable std::map<std::pair<ObjectIndex, std::string>, bool> kinds_;
};

}  // namespace tvx::os::snapshot
