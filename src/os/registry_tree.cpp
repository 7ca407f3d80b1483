// SPDX-License-Identifier: MIT
// The registry tree: building it, reading it, the class hierarchy and class conformance, paths.
#include "os/registry_tree.h"

#include <algorithm>
#include <array>
#include <stdexcept>
#include <utility>

namespace tvx::os {

namespace {

// Where IDs handed out by the builder begin; a real registry's root has this one.
constexpr uint64_t kFirstEntryID = 0x100000100;

bool equalIgnoringCase(std::string_view a, std::string_view b) {
  return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(), [](char x, char y) {
           auto lower = [](char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; };
           return lower(x) == lower(y);
         });
}

}  // namespace

std::optional<Plane> planeNamed(std::string_view name) {
  if (name == "IOService") return Plane::Service;
  if (name == "IODeviceTree") return Plane::DeviceTree;
  return std::nullopt;
}

// --- The built-in class hierarchy ----------------------------------------------------------
// Every class the real Macs' registry explorer files show with its superclass, and the few the
// reports need that none shows, each with where it was read: data/registry-classes.txt. Classes a
// snapshot names beyond these are added per registry (a `<class A:B:C>` header of `ioreg -i`),
// and such a chain wins over this table; a class nobody describes is taken as a direct subclass
// of IOService.

namespace {

using Link = std::pair<std::string_view, std::string_view>;  // class, direct superclass

constexpr auto kLinks = std::to_array<Link>({
#include "os/registry_classes_table.inc"
});

constexpr bool eachClassOnceInOrder() {
  for (size_t i = 1; i < kLinks.size(); ++i)
    if (!(kLinks[i - 1].first < kLinks[i].first)) return false;
  return true;
}
static_assert(eachClassOnceInOrder(), "the classes stand in byte order, each with one direct superclass");

}  // namespace

std::optional<std::string_view> builtinSuperclass(std::string_view className) {
  auto it = std::lower_bound(kLinks.begin(), kLinks.end(), className,
                             [](const Link& link, std::string_view name) { return link.first < name; });
  if (it == kLinks.end() || it->first != className) return std::nullopt;
  return it->second;
}

// --- Registry: reading ---------------------------------------------------------------------

bool Registry::inPlane(EntryRef ref, Plane plane) const {
  return ref < entries_.size() && entries_[ref].parent[index(plane)] != kNotInPlane;
}

std::optional<Registry::EntryRef> Registry::parent(EntryRef ref, Plane plane) const {
  if (ref >= entries_.size()) return std::nullopt;
  const EntryRef parent = entries_[ref].parent[index(plane)];
  if (parent == kNotInPlane || parent == kNoParent) return std::nullopt;
  return parent;
}

const std::vector<Registry::EntryRef>& Registry::children(EntryRef ref, Plane plane) const {
  static const std::vector<EntryRef>& none = *new std::vector<EntryRef>;  // outlives every caller
  if (ref >= entries_.size() || !entries_[ref].children) return none;
  return (*entries_[ref].children)[index(plane)];
}

std::vector<Registry::EntryRef>& Registry::childList(EntryRef ref, Plane plane) {
  auto& lists = entries_[ref].children;
  if (!lists) lists = std::make_unique<ChildLists>();
  return (*lists)[index(plane)];
}

std::optional<Registry::EntryRef> Registry::findByID(uint64_t entryID) const {
  return byID_.find(entryID, [this](EntryRef ref) { return entries_[ref].entry.entryID; });
}

const Dictionary& RegistryEntry::properties() const {
  static const Dictionary& none = *new Dictionary;  // outlives every caller
  return properties_ ? *properties_ : none;
}

Dictionary Registry::currentProperties(EntryRef ref) const {
  const auto* reader = propertyReader(ref);
  return reader ? (*reader)() : entry(ref).properties();
}

const std::function<Dictionary()>* Registry::propertyReader(EntryRef ref) const {
  auto it = readers_.find(ref);
  return it == readers_.end() ? nullptr : &it->second;
}

std::optional<std::string_view> Registry::superclassOf(std::string_view className) const {
  if (className == kTopClass) return std::nullopt;
  if (auto it = classes_.find(className); it != classes_.end()) return std::string_view(it->second);
  if (auto builtin = builtinSuperclass(className)) return builtin;
  return std::string_view("IOService");
}

bool Registry::conformsTo(std::string_view className, std::string_view ancestor) const {
  std::optional<std::string_view> current = className;
  while (current) {
    if (*current == ancestor) return true;
    current = superclassOf(*current);
  }
  return false;
}

std::vector<std::string> Registry::classChain(std::string_view className) const {
  std::vector<std::string> chain;
  for (std::optional<std::string_view> c = className; c; c = superclassOf(*c)) chain.emplace_back(*c);
  return chain;
}

const std::string& Registry::name(EntryRef ref, Plane plane) const {
  const auto& names = planeNames_[index(plane)];
  if (!names.empty())
    if (auto it = names.find(ref); it != names.end()) return it->second;
  return entries_.at(ref).entry.name;
}

bool Registry::knowsClass(std::string_view className) const {
  return className == kTopClass || classes_.contains(className) || builtinSuperclass(className).has_value();
}

bool Registry::isInterfaceByPlace(EntryRef ref) const {
  const RegistryEntry& e = entry(ref);
  if (knowsClass(e.className)) return false;
  const Value* bsdName = lookup(&e.properties(), "BSD Name");
  if (!bsdName || !bsdName->asString() || bsdName->asString()->empty()) return false;
  const auto provider = parent(ref, Plane::Service);
  return provider && conformsTo(entry(*provider).className, "IOEthernetController");
}

bool Registry::entryConformsTo(EntryRef ref, std::string_view ancestor) const {
  const std::string& className = entry(ref).className;
  if (interfacesByPlace_.contains(ref)) return className == ancestor || conformsTo("IOEthernetInterface", ancestor);
  return conformsTo(className, ancestor);
}

std::vector<std::string> Registry::entryClassChain(EntryRef ref) const {
  const std::string& className = entry(ref).className;
  if (!interfacesByPlace_.contains(ref)) return classChain(className);
  std::vector<std::string> chain{className};
  for (auto& c : classChain("IOEthernetInterface")) chain.push_back(std::move(c));
  return chain;
}

std::optional<Registry::EntryRef> Registry::walk(EntryRef from, std::string_view components, Plane plane) const {
  EntryRef current = from;
  while (!components.empty()) {
    size_t slash = components.find('/');
    std::string_view component = components.substr(0, slash);
    components = slash == std::string_view::npos ? std::string_view() : components.substr(slash + 1);
    if (component.empty()) continue;

    size_t at = component.find('@');
    std::string_view name = component.substr(0, at);
    std::optional<std::string_view> location;
    if (at != std::string_view::npos) location = component.substr(at + 1);

    const auto& kids = children(current, plane);
    auto match = std::find_if(kids.begin(), kids.end(), [&](EntryRef kid) {
      const RegistryEntry& e = entries_[kid].entry;
      if (this->name(kid, plane) != name) return false;
      return !location || (e.location && equalIgnoringCase(*e.location, *location));
    });
    if (match == kids.end()) return std::nullopt;
    current = *match;
  }
  return current;
}

std::optional<Registry::EntryRef> Registry::entryAtPath(std::string_view path) const {
  size_t colon = path.find(':');
  if (colon == std::string_view::npos) return std::nullopt;
  auto plane = planeNamed(path.substr(0, colon));
  std::string_view rest = path.substr(colon + 1);
  if (!plane || rest.empty() || rest.front() != '/') return std::nullopt;

  // "/" is the plane's own root, the one entry below Root (the platform expert device, which
  // is also the device tree's "/" node). A registry made without such a node holds its
  // entries right below Root, so the path is tried from there as well.
  const auto& top = children(root(), *plane);
  if (top.size() == 1)
    if (auto found = walk(top.front(), rest, *plane)) return found;
  return walk(root(), rest, *plane);
}

// --- RegistryBuilder -----------------------------------------------------------------------

RegistryBuilder::RegistryBuilder() : registry_(std::make_shared<Registry>()) {
  Registry::Node& root =
      registry_->entries_.emplace_back(RegistryEntry(*registry_->classNames_.insert("IORegistryEntry").first, "Root",
                                                     *registry_->locations_.insert(std::nullopt).first));
  root.parent[0] = root.parent[1] = Registry::kNoParent;
}

RegistryBuilder::~RegistryBuilder() = default;
RegistryBuilder::RegistryBuilder(RegistryBuilder&&) noexcept = default;
RegistryBuilder& RegistryBuilder::operator=(RegistryBuilder&&) noexcept = default;

namespace {

void requireEntry(size_t count, RegistryBuilder::EntryRef ref) {
  if (ref >= count) throw std::invalid_argument("no such registry entry");
}

}  // namespace

bool RegistryBuilder::inPlane(EntryRef entry, Plane plane) const { return registry_->inPlane(entry, plane); }

const RegistryEntry& RegistryBuilder::entry(EntryRef ref) const { return registry_->entry(ref); }

const std::string& RegistryBuilder::name(EntryRef ref, Plane plane) const { return registry_->name(ref, plane); }

RegistryBuilder::EntryRef RegistryBuilder::add(EntryRef parent, std::string className, std::string name,
                                               Dictionary properties, std::optional<std::string> location, Plane plane,
                                               std::optional<uint64_t> entryID) {
  auto& entries = registry_->entries_;
  requireEntry(entries.size(), parent);
  if (!inPlane(parent, plane)) throw std::invalid_argument("the parent entry is not in that plane");
  if (entryID && registry_->findByID(*entryID)) throw std::invalid_argument("duplicate registry entry ID");
  if (entries.size() >= Registry::kNoParent) throw std::length_error("too many registry entries");

  auto ref = static_cast<EntryRef>(entries.size());
  Registry::Node& node =
      entries.emplace_back(RegistryEntry(*registry_->classNames_.insert(std::move(className)).first, std::move(name),
                                         *registry_->locations_.insert(std::move(location)).first));
  if (!properties.empty()) node.entry.properties_ = &registry_->properties_.emplace_back(std::move(properties));
  if (entryID) setEntryID(ref, *entryID);
  attach(parent, ref, plane);
  return ref;
}

void RegistryBuilder::attach(EntryRef parent, EntryRef child, Plane plane) {
  auto& entries = registry_->entries_;
  requireEntry(entries.size(), parent);
  requireEntry(entries.size(), child);
  size_t p = Registry::index(plane);
  // A parent already in the plane and a child not yet in it: the plane stays a tree.
  if (!inPlane(parent, plane)) throw std::invalid_argument("the parent entry is not in that plane");
  if (inPlane(child, plane)) throw std::invalid_argument("the entry already sits in that plane");
  registry_->childList(parent, plane).push_back(child);
  entries[child].parent[p] = parent;
}

void RegistryBuilder::setNameInPlane(EntryRef entry, Plane plane, std::string name) {
  requireEntry(registry_->entries_.size(), entry);
  auto& names = registry_->planeNames_[Registry::index(plane)];
  if (name == registry_->entries_[entry].entry.name)
    names.erase(entry);
  else
    names.insert_or_assign(entry, std::move(name));
}

void RegistryBuilder::link(EntryRef parent, EntryRef child, Plane plane) {
  auto& entries = registry_->entries_;
  requireEntry(entries.size(), parent);
  requireEntry(entries.size(), child);
  size_t p = Registry::index(plane);
  if (!inPlane(parent, plane) || !inPlane(child, plane))
    throw std::invalid_argument("both entries must sit in the plane already");
  if (entries[child].parent[p] == parent) return;
  const uint64_t pair = uint64_t{parent} << 32 | child;
  if (links_[p].count(pair)) return;
  // The parent must not be below the child, or the plane would hold a loop.
  if (seenInCheck_.size() < entries.size()) seenInCheck_.resize(entries.size(), 0);
  if (++check_ == 0) {
    std::fill(seenInCheck_.begin(), seenInCheck_.end(), 0);
    check_ = 1;
  }
  std::vector<EntryRef> pending{child};
  while (!pending.empty()) {
    EntryRef e = pending.back();
    pending.pop_back();
    if (e == parent) throw std::invalid_argument("the link would make a loop in the plane");
    if (seenInCheck_[e] == check_) continue;
    seenInCheck_[e] = check_;
    if (linkCheckBudget_-- == 0) throw std::length_error("too many entries with several parents to check");
    const auto& below = registry_->children(e, plane);
    pending.insert(pending.end(), below.begin(), below.end());
  }
  links_[p].insert(pair);
  registry_->childList(parent, plane).push_back(child);
}

void RegistryBuilder::setProperty(EntryRef entry, std::string key, Value value) {
  requireEntry(registry_->entries_.size(), entry);
  Dictionary*& properties = registry_->entries_[entry].entry.properties_;
  if (!properties) properties = &registry_->properties_.emplace_back();
  properties->insert_or_assign(std::move(key), std::move(value));
}

void RegistryBuilder::setPropertyReader(EntryRef entry, std::function<Dictionary()> reader) {
  requireEntry(registry_->entries_.size(), entry);
  registry_->readers_.insert_or_assign(entry, std::move(reader));
}

bool RegistryBuilder::hasProperty(EntryRef entry, std::string_view key) const {
  requireEntry(registry_->entries_.size(), entry);
  return registry_->entries_[entry].entry.properties().count(key) > 0;
}

bool RegistryBuilder::addClass(std::string className, std::string superclass) {
  // A link that would make the hierarchy a loop (or re-parent the top) is ignored: the classes
  // then keep the place they had.
  if (className == kTopClass || registry_->conformsTo(superclass, className)) return true;
  // Every chain holds at most kClassChainLimit classes, so these walks are short.
  size_t above = 0;
  for (std::optional<std::string_view> c = superclass; c; c = registry_->superclassOf(*c)) ++above;
  auto height = classHeights_.find(className);
  const size_t below = height == classHeights_.end() ? 0 : height->second;
  if (above + 1 + below > kClassChainLimit) return false;
  size_t distance = below;
  for (std::optional<std::string_view> c = superclass; c; c = registry_->superclassOf(*c)) {
    size_t& known = classHeights_[std::string(*c)];
    known = std::max(known, ++distance);
  }
  registry_->classes_.insert_or_assign(std::move(className), std::move(superclass));
  return true;
}

void RegistryBuilder::setEntryID(EntryRef entry, uint64_t entryID) {
  auto& entries = registry_->entries_;
  requireEntry(entries.size(), entry);
  if (auto holder = registry_->findByID(entryID)) {
    if (*holder != entry) throw std::invalid_argument("duplicate registry entry ID");
    return;
  }
  auto idOf = [&entries](EntryRef ref) { return entries[ref].entry.entryID; };
  uint64_t& current = entries[entry].entry.entryID;
  if (current != 0) registry_->byID_.erase(current, idOf);
  current = entryID;
  registry_->byID_.insert(entry, idOf);
}

std::optional<RegistryBuilder::EntryRef> RegistryBuilder::findByID(uint64_t entryID) const {
  return registry_->findByID(entryID);
}

void RegistryBuilder::setSource(std::string_view source) { registry_->source_ = source; }

void RegistryBuilder::setEntrySources(EntryRef entry, std::vector<std::string_view> sources) {
  registry_->entrySources_.insert_or_assign(entry, std::move(sources));
}

std::vector<std::string_view> Registry::sourcesOf(EntryRef ref) const {
  if (const auto named = entrySources_.find(ref); named != entrySources_.end()) return named->second;
  if (source_.empty()) return {};
  return {source_};
}

std::shared_ptr<const Registry> RegistryBuilder::build() && {
  Registry& r = *registry_;
  // Entries added without an ID get the free ones, in the order they were added.
  uint64_t next = kFirstEntryID;
  for (EntryRef ref = 0; ref < r.entries_.size(); ++ref) {
    uint64_t& id = r.entries_[ref].entry.entryID;
    if (id != 0) continue;
    while (r.findByID(next)) ++next;
    id = next++;
    r.byID_.insert(ref, [&r](EntryRef held) { return r.entries_[held].entry.entryID; });
  }
  // Registry order, depth first, without recursion so that a deep dump cannot exhaust the stack;
  // an entry with several parents comes once, below its first.
  for (size_t p = 0; p < Registry::kPlanes; ++p) {
    auto& order = r.order_[p];
    std::vector<EntryRef> stack{r.root()};
    while (!stack.empty()) {
      EntryRef ref = stack.back();
      stack.pop_back();
      order.push_back(ref);
      const auto& kids = r.children(ref, static_cast<Plane>(p));
      for (auto it = kids.rbegin(); it != kids.rend(); ++it)
        if (r.entries_[*it].parent[p] == ref) stack.push_back(*it);
    }
  }
  for (EntryRef ref : r.order(Plane::Service))
    if (r.isInterfaceByPlace(ref)) r.interfacesByPlace_.insert(ref);
  return std::move(registry_);
}

// --- Property value helpers ----------------------------------------------------------------

Data le32Data(uint32_t value) {
  return Data({static_cast<uint8_t>(value), static_cast<uint8_t>(value >> 8), static_cast<uint8_t>(value >> 16),
               static_cast<uint8_t>(value >> 24)});
}

Data textData(std::string_view text, bool withNul) {
  Data d = Data::fromText(text);
  if (withNul) d.bytes.push_back(0);
  return d;
}

}  // namespace tvx::os
