// SPDX-License-Identifier: MIT
// The keyed archive's frame and the few shapes of objects a reader needs: texts, bytes, flags,
// arrays and dictionaries of references. libplist decodes the property list (after the checks of
// plist::readPlist); references are checked here, each time one is followed.
#include "os/snapshot/keyed_archive.h"

#include <algorithm>
#include <cstdlib>

#include "plist/plist_checks.h"

namespace tvx::os::snapshot {

namespace {

// What one collection member costs from the budget: the node a caller keeps for it.
constexpr uint64_t kMemberCost = sizeof(KeyedArchive::Node);

// A UID, in the binary form's own type or as the XML form writes it ({"CF$UID" = n}).
std::optional<uint64_t> uidOf(plist_t value) {
  if (!value) return std::nullopt;
  uint64_t uid = 0;
  if (plist_get_node_type(value) == PLIST_UID) {
    plist_get_uid_val(value, &uid);
    return uid;
  }
  if (plist_get_node_type(value) == PLIST_DICT && plist_dict_get_size(value) == 1) {
    plist_t inner = plist_dict_get_item(value, "CF$UID");
    if (inner && plist_get_node_type(inner) == PLIST_UINT) {
      plist_get_uint_val(inner, &uid);
      return uid;
    }
  }
  return std::nullopt;
}

std::optional<std::string_view> stringView(plist_t node) {
  if (!node || plist_get_node_type(node) != PLIST_STRING) return std::nullopt;
  uint64_t length = 0;
  const char* s = plist_get_string_ptr(node, &length);
  return std::string_view(s ? s : "", s ? static_cast<size_t>(length) : 0);
}

}  // namespace

Refusal KeyedArchive::refuse(const Node& at, const std::string& what) {
  return Refusal{"object " + std::to_string(at.object) + ": " + what};
}

Result<KeyedArchive> KeyedArchive::read(std::string_view bytes) {
  uint64_t budget = plist::plistExpansionBudget(bytes.size());
  auto root = plist::readPlist(bytes, &budget);
  if (!root.ok()) return std::move(root).refusal();
  plist_t top = root->get();
  if (plist_get_node_type(top) != PLIST_DICT) return Refusal{"not a keyed archive: its top is not a dictionary"};
  auto archiver = stringView(plist_dict_get_item(top, "$archiver"));
  if (!archiver || *archiver != "NSKeyedArchiver") return Refusal{"not a keyed archive: no $archiver NSKeyedArchiver"};
  plist_t objects = plist_dict_get_item(top, "$objects");
  if (!objects || plist_get_node_type(objects) != PLIST_ARRAY) return Refusal{"keyed archive without a $objects array"};
  plist_t tops = plist_dict_get_item(top, "$top");
  if (!tops || plist_get_node_type(tops) != PLIST_DICT) return Refusal{"keyed archive without a $top dictionary"};

  KeyedArchive archive;
  archive.objects_ = plist::plistArrayItems(objects);
  if (archive.objects_.empty() || stringView(archive.objects_[0]) != "$null")
    return Refusal{"object 0: not \"$null\", as a keyed archive's first object is"};
  archive.budget_ = budget;
  archive.root_ = std::move(*root);
  return archive;
}

Result<void> KeyedArchive::spend(const Node& at, uint64_t bytes) const {
  if (bytes > budget_)
    return refuse(at, "the archive expands to more than " + std::to_string(plist::kMaxPlistExpansion) +
                          " times its size (objects that refer to one another over and over: the " +
                          std::string(plist::kPlistExpansionBudgetName) + ")");
  budget_ -= bytes;
  return {};
}

Result<KeyedArchive::Node> KeyedArchive::follow(const Node& holder, plist_t value) const {
  auto uid = uidOf(value);
  if (!uid) return refuse(holder, "a member that should be a reference is none");
  if (*uid >= objects_.size())
    return refuse(holder, "a reference to object " + std::to_string(*uid) + ", beyond the archive's " +
                              std::to_string(objects_.size()) + " objects");
  return Node{objects_[static_cast<size_t>(*uid)], *uid};
}

Result<KeyedArchive::Node> KeyedArchive::top(std::string_view key) const {
  plist_t tops = plist_dict_get_item(root_.get(), "$top");
  plist_t value = plist_dict_get_item(tops, std::string(key).c_str());
  if (!value) return Refusal{"keyed archive without \"" + std::string(key) + "\" in $top"};
  auto node = follow(Node{tops, 0}, value);
  if (!node.ok()) return Refusal{"$top \"" + std::string(key) + "\": " + node.refusal().message};
  return node;
}

Result<std::optional<KeyedArchive::Node>> KeyedArchive::member(const Node& object, std::string_view key) const {
  if (plist_get_node_type(object.plist) != PLIST_DICT) return refuse(object, "not an archived object");
  plist_t value = plist_dict_get_item(object.plist, std::string(key).c_str());
  if (!value) return std::optional<Node>();
  if (!uidOf(value)) return std::optional<Node>(Node{value, object.object});
  auto target = follow(object, value);
  if (!target.ok()) return std::move(target).refusal();
  if (target->object == 0) return std::optional<Node>();
  return std::optional<Node>(*target);
}

Result<KeyedArchive::Node> KeyedArchive::required(const Node& object, std::string_view key) const {
  auto found = member(object, key);
  if (!found.ok()) return std::move(found).refusal();
  if (!*found) return refuse(object, "no \"" + std::string(key) + "\"");
  return **found;
}

Result<bool> KeyedArchive::isKindOf(const Node& object, std::string_view className) const {
  if (plist_get_node_type(object.plist) != PLIST_DICT) return false;
  plist_t classRef = plist_dict_get_item(object.plist, "$class");
  if (!classRef) return false;
  auto description = follow(object, classRef);
  if (!description.ok()) return std::move(description).refusal();
  auto known = kinds_.find(std::pair(description->object, std::string(className)));
  if (known != kinds_.end()) return known->second;
  plist_t classes = plist_get_node_type(description->plist) == PLIST_DICT
                        ? plist_dict_get_item(description->plist, "$classes")
                        : nullptr;
  if (!classes || plist_get_node_type(classes) != PLIST_ARRAY)
    return refuse(*description, "a class description without its $classes");
  bool kind = false;
  for (plist_t name : plist::plistArrayItems(classes)) kind = kind || stringView(name) == className;
  kinds_.emplace(std::pair(description->object, std::string(className)), kind);
  return kind;
}

Result<std::string> KeyedArchive::text(const Node& node) const {
  std::optional<std::string_view> value = stringView(node.plist);
  if (!value) {
    auto isString = isKindOf(node, "NSString");
    if (!isString.ok()) return std::move(isString).refusal();
    if (*isString) value = stringView(plist_dict_get_item(node.plist, "NS.string"));
  }
  if (!value) return refuse(node, "not a text");
  if (auto paid = spend(node, value->size()); !paid.ok()) return std::move(paid).refusal();
  return std::string(*value);
}

Result<std::string> KeyedArchive::bytes(const Node& node) const {
  plist_t data = node.plist;
  if (plist_get_node_type(data) != PLIST_DATA) {
    auto isData = isKindOf(node, "NSData");
    if (!isData.ok()) return std::move(isData).refusal();
    data = *isData ? plist_dict_get_item(node.plist, "NS.bytes") : nullptr;
  }
  if (!data || plist_get_node_type(data) != PLIST_DATA) return refuse(node, "not bytes");
  uint64_t length = 0;
  const char* p = plist_get_data_ptr(data, &length);
  if (!p) length = 0;
  if (auto paid = spend(node, length); !paid.ok()) return std::move(paid).refusal();
  return std::string(p ? p : "", static_cast<size_t>(length));
}

Result<plist::PlistPtr> KeyedArchive::plist(std::string_view bytes) const { return plist::readPlist(bytes, &budget_); }

Result<bool> KeyedArchive::flag(const Node& object, std::string_view key) const {
  auto value = member(object, key);
  if (!value.ok()) return std::move(value).refusal();
  if (!*value) return false;
  if (plist_get_node_type((*value)->plist) != PLIST_BOOLEAN)
    return refuse(object, "\"" + std::string(key) + "\" is not a boolean");
  uint8_t b = 0;
  plist_get_bool_val((*value)->plist, &b);
  return b != 0;
}

Result<std::vector<KeyedArchive::Node>> KeyedArchive::references(const Node& object, const char* key) const {
  plist_t list = plist_dict_get_item(object.plist, key);
  if (!list || plist_get_node_type(list) != PLIST_ARRAY)
    return refuse(object, std::string("a collection without its ") + key);
  std::vector<plist_t> values = plist::plistArrayItems(list);
  if (auto paid = spend(object, values.size() * kMemberCost); !paid.ok()) return std::move(paid).refusal();
  std::vector<Node> nodes;
  nodes.reserve(values.size());
  for (plist_t value : values) {
    auto target = follow(object, value);
    if (!target.ok()) return std::move(target).refusal();
    nodes.push_back(*target);
  }
  return nodes;
}

Result<std::vector<KeyedArchive::Node>> KeyedArchive::items(const Node& node) const {
  bool collection = false;
  for (std::string_view kind : {"NSArray", "NSSet", "NSOrderedSet"}) {
    auto is = isKindOf(node, kind);
    if (!is.ok()) return std::move(is).refusal();
    collection = collection || *is;
  }
  if (!collection) return refuse(node, "not an array");
  return references(node, "NS.objects");
}

Result<std::vector<std::pair<KeyedArchive::Node, KeyedArchive::Node>>> KeyedArchive::pairs(const Node& node) const {
  auto isDictionary = isKindOf(node, "NSDictionary");
  if (!isDictionary.ok()) return std::move(isDictionary).refusal();
  if (!*isDictionary) return refuse(node, "not a dictionary");
  auto keys = references(node, "NS.keys");
  if (!keys.ok()) return std::move(keys).refusal();
  auto values = references(node, "NS.objects");
  if (!values.ok()) return std::move(values).refusal();
  if (keys->size() != values->size()) return refuse(node, "a dictionary with more keys than values, or fewer");
  std::vector<std::pair<Node, Node>> result;
  result.reserve(keys->size());
  for (size_t i = 0; i < keys->size(); ++i) result.emplace_back((*keys)[i], (*values)[i]);
  return result;
}

}  // namespace tvx::os::snapshot
