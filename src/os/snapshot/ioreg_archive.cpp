// SPDX-License-Identifier: MIT
// From the registry explorer's archive to a registry: each plane is walked from Root through the
// entries' children in that plane, without recursion, making each entry the first time it is met
// and placing it in the plane (or below one more parent) when it is met again. The walk keeps the
// entries on its current path, so children that lead back to an ancestor are refused rather than
// followed for ever; every entry of a plane is entered once, whatever its number of parents.
#include "os/snapshot/ioreg_archive.h"

#include <optional>
#include <stdexcept>
#include <string>
#include <unordered_map>
#include <unordered_set>
#include <utility>
#include <vector>

#include "os/figure_sources.h"
#include "os/snapshot/keyed_archive.h"
#include "os/snapshot/registry_dumps.h"

namespace tvx::os::snapshot {

namespace {

using Node = KeyedArchive::Node;
using EntryRef = RegistryBuilder::EntryRef;

struct PlaneName {
  const char* name;
  Plane plane;
};
constexpr PlaneName kPlanes[] = {{"IOService", Plane::Service}, {"IODeviceTree", Plane::DeviceTree}};

class ArchiveInstaller {
 public:
  explicit ArchiveInstaller(const KeyedArchive& archive) : archive_(archive) {}

  Result<std::shared_ptr<const Registry>> run() {
    auto store = archive_.top("root");
    if (!store.ok()) return std::move(store).refusal();
    auto root = findRoot(*store);
    if (!root.ok()) return std::move(root).refusal();
    if (auto made = makeRoot(*root); !made.ok()) return std::move(made).refusal();
    for (const PlaneName& plane : kPlanes)
      if (auto placed = placePlane(*root, plane); !placed.ok()) return std::move(placed).refusal();
    builder_.setSource(kRegistrySource);
    return std::move(builder_).build();
  }

 private:
  // Root: the entry the store marks as the registry's root, else its first.
  Result<Node> findRoot(const Node& store) const {
    auto list = archive_.required(store, "registryEntries");
    if (!list.ok()) return std::move(list).refusal();
    auto entries = archive_.items(*list);
    if (!entries.ok()) return std::move(entries).refusal();
    if (entries->empty()) return KeyedArchive::refuse(*list, "the archive holds no registry entries");
    for (const Node& entry : *entries) {
      auto isRoot = archive_.flag(entry, "isRegistryRoot");
      if (!isRoot.ok()) return std::move(isRoot).refusal();
      if (*isRoot) return entry;
    }
    return entries->front();
  }

  // The value an entry keeps for one plane in a plane-keyed dictionary such as "namesInPlanes".
  Result<std::optional<Node>> inPlane(const Node& entry, std::string_view key, std::string_view plane) const {
    auto dictionary = archive_.member(entry, key);
    if (!dictionary.ok()) return std::move(dictionary).refusal();
    if (!*dictionary) return std::optional<Node>();
    auto pairs = archive_.pairs(**dictionary);
    if (!pairs.ok()) return std::move(pairs).refusal();
    for (const auto& [name, value] : *pairs) {
      auto text = archive_.text(name);
      if (!text.ok()) return std::move(text).refusal();
      if (*text == plane) return std::optional<Node>(value);
    }
    return std::optional<Node>();
  }

  Result<std::vector<Node>> childrenIn(const Node& entry, std::string_view plane) const {
    auto list = inPlane(entry, "childrenInPlanes", plane);
    if (!list.ok()) return std::move(list).refusal();
    if (!*list) return std::vector<Node>();
    return archive_.items(**list);
  }

  // A text member, or the plane's own when the entry lacks the member; nothing when neither is
  // there or the member is $null.
  Result<std::optional<std::string>> nameOrLocation(const Node& entry, const char* key, const char* perPlane,
                                                    std::string_view plane) const {
    std::optional<Node> value;
    if (plist_dict_get_item(entry.plist, key)) {
      auto found = archive_.member(entry, key);
      if (!found.ok()) return std::move(found).refusal();
      value = *found;
    } else {
      auto found = inPlane(entry, perPlane, plane);
      if (!found.ok()) return std::move(found).refusal();
      value = *found;
    }
    if (!value) return std::optional<std::string>();
    auto text = archive_.text(*value);
    if (!text.ok()) return std::move(text).refusal();
    return std::optional<std::string>(std::move(*text));
  }

  Result<std::vector<std::string>> classChain(const Node& entry) const {
    auto list = archive_.required(entry, "inheritance");
    if (!list.ok()) return std::move(list).refusal();
    auto classes = archive_.items(*list);
    if (!classes.ok()) return std::move(classes).refusal();
    if (classes->size() > kClassChainLimit) return classChainTooLong(entry);
    std::vector<std::string> chain;
    for (const Node& c : *classes) {
      auto name = archive_.text(c);
      if (!name.ok()) return std::move(name).refusal();
      chain.push_back(std::move(*name));
    }
    if (chain.empty() || chain.front().empty()) return KeyedArchive::refuse(entry, "an entry without its class");
    return chain;
  }

  static Refusal classChainTooLong(const Node& entry) {
    return KeyedArchive::refuse(entry, "a class chain of more than " + std::to_string(kClassChainLimit) +
                                           " classes (the " + std::string(kClassChainLimitName) + ")");
  }

  Result<Dictionary> properties(const Node& entry) const {
    auto blob = archive_.member(entry, "properties");
    if (!blob.ok()) return std::move(blob).refusal();
    if (!*blob) return Dictionary();
    auto bytes = archive_.bytes(**blob);
    if (!bytes.ok()) return std::move(bytes).refusal();
    if (bytes->empty()) return Dictionary();
    auto plist = archive_.plist(*bytes);
    if (!plist.ok()) return KeyedArchive::refuse(entry, "its properties: " + plist.refusal().describe());
    std::optional<Value> value;
    if (plist_get_node_type(plist->get()) == PLIST_DICT) value = plistValue(plist->get());
    if (!value || !value->asDictionary())
      return KeyedArchive::refuse(entry, "its properties are no dictionary a registry can hold");
    return std::move(*value->asDictionary());
  }

  // Teaches the builder the entry's class chain; the chain's own class.
  Result<std::string> learnClasses(const Node& entry) {
    auto chain = classChain(entry);
    if (!chain.ok()) return std::move(chain).refusal();
    for (size_t i = 0; i + 1 < chain->size(); ++i)
      if (!builder_.addClass((*chain)[i], (*chain)[i + 1])) return classChainTooLong(entry);
    return std::move(chain->front());
  }

  Result<void> makeRoot(const Node& root) {
    auto className = learnClasses(root);
    if (!className.ok()) return std::move(className).refusal();
    auto props = properties(root);
    if (!props.ok()) return std::move(props).refusal();
    for (auto& [key, value] : *props) builder_.setProperty(builder_.root(), key, std::move(value));
    made_.emplace(root.object, builder_.root());
    return {};
  }

  Result<EntryRef> make(const Node& entry, EntryRef parent, const PlaneName& plane) {
    auto className = learnClasses(entry);
    if (!className.ok()) return std::move(className).refusal();
    auto name = nameOrLocation(entry, "name", "namesInPlanes", plane.name);
    if (!name.ok()) return std::move(name).refusal();
    auto location = nameOrLocation(entry, "location", "locationsInPlanes", plane.name);
    if (!location.ok()) return std::move(location).refusal();
    auto props = properties(entry);
    if (!props.ok()) return std::move(props).refusal();
    EntryRef ref = builder_.add(parent, std::move(*className), name->value_or(""), std::move(*props),
                                std::move(*location), plane.plane);
    made_.emplace(entry.object, ref);
    return ref;
  }

  // Places the children of the plane below their parents, from Root down.
  Result<void> placePlane(const Node& root, const PlaneName& plane) {
    struct Frame {
      EntryRef ref;
      std::vector<Node> children;
      size_t next = 0;
      KeyedArchive::ObjectIndex object;
    };
    std::unordered_set<KeyedArchive::ObjectIndex> onPath, done;
    std::vector<Frame> path;
    auto enter = [&](const Node& entry, EntryRef ref) -> Result<void> {
      auto children = childrenIn(entry, plane.name);
      if (!children.ok()) return std::move(children).refusal();
      path.push_back({ref, std::move(*children), 0, entry.object});
      onPath.insert(entry.object);
      return {};
    };
    if (auto entered = enter(root, builder_.root()); !entered.ok()) return entered;
    while (!path.empty()) {
      Frame& f = path.back();
      if (f.next == f.children.size()) {
        onPath.erase(f.object);
        done.insert(f.object);
        path.pop_back();
        continue;
      }
      const Node child = f.children[f.next++];
      const EntryRef parent = f.ref;
      if (onPath.count(child.object))
        return KeyedArchive::refuse(child, std::string("an entry below itself in the ") + plane.name + " plane");
      if (path.size() >= kMaxEntryDepth)
        return KeyedArchive::refuse(child, std::string("entries nested more than ") + std::to_string(kMaxEntryDepth) +
                                               " deep in the " + plane.name + " plane (the " +
                                               std::string(kEntryDepthLimitName) + ")");
      try {
        auto known = made_.find(child.object);
        if (done.count(child.object)) {
          // One more parent of an entry already placed in this plane, with its subtree.
          builder_.link(parent, known->second, plane.plane);
          continue;
        }
        EntryRef ref = 0;
        if (known != made_.end()) {
          ref = known->second;
          builder_.attach(parent, ref, plane.plane);
        } else {
          auto madeNow = make(child, parent, plane);
          if (!madeNow.ok()) return std::move(madeNow).refusal();
          ref = *madeNow;
        }
        if (auto entered = enter(child, ref); !entered.ok()) return entered;
      } catch (const std::exception& failure) {
        return KeyedArchive::refuse(child, failure.what());
      }
    }
    return {};
  }

  const KeyedArchive& archive_;
  RegistryBuilder builder_;
  std::unordered_map<KeyedArchive::ObjectIndex, EntryRef> made_;
};

}  // namespace

Result<std::shared_ptr<const Registry>> parseIoregArchive(std::string_view bytes) {
  auto archive = KeyedArchive::read(bytes);
  if (!archive.ok()) return std::move(archive).refusal();
  return ArchiveInstaller(*archive).run();
}

}  // namespace tvx::os::snapshot
