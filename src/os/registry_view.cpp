// SPDX-License-Identifier: MIT
// The public view of the registry: the active source's registry, read through its entry
// references. The view copies nothing; it keeps the built registry, which never changes.
#include "os/registry_view.h"

#include "os/source.h"

namespace tvx {

namespace {

os::Plane osPlane(RegistryPlane plane) {
  return plane == RegistryPlane::Service ? os::Plane::Service : os::Plane::DeviceTree;
}

RegistryPlane publicPlane(os::Plane plane) {
  return plane == os::Plane::Service ? RegistryPlane::Service : RegistryPlane::DeviceTree;
}

}  // namespace

std::optional<RegistryPlane> registryPlaneNamed(std::string_view name) {
  const auto plane = os::planeNamed(name);
  if (!plane) return std::nullopt;
  return publicPlane(*plane);
}

std::optional<RegistryView> RegistryView::current(RegistryPlane plane) {
  auto registry = os::activeSource()->registry();
  if (!registry) return std::nullopt;
  return RegistryView(std::make_shared<const State>(State{std::move(registry), osPlane(plane)}));
}

RegistryPlane RegistryView::plane() const { return publicPlane(state_->plane); }

RegistryView::Entry RegistryView::root() const { return Entry(state_, state_->registry->root()); }

std::vector<RegistryView::Entry> RegistryView::entries() const {
  std::vector<Entry> entries;
  for (const auto ref : state_->registry->order(state_->plane)) entries.push_back(Entry(state_, ref));
  return entries;
}

uint64_t RegistryView::Entry::entryID() const { return state_->registry->entry(ref_).entryID; }

const std::string& RegistryView::Entry::name() const { return state_->registry->name(ref_, state_->plane); }

const std::string& RegistryView::Entry::className() const { return state_->registry->entry(ref_).className; }

std::vector<std::string> RegistryView::Entry::classChain() const { return state_->registry->entryClassChain(ref_); }

const std::optional<std::string>& RegistryView::Entry::location() const {
  return state_->registry->entry(ref_).location;
}

const Dictionary& RegistryView::Entry::properties() const { return state_->registry->entry(ref_).properties(); }

std::optional<RegistryView::Entry> RegistryView::Entry::parent() const {
  const auto parent = state_->registry->parent(ref_, state_->plane);
  if (!parent) return std::nullopt;
  return Entry(state_, *parent);
}

std::vector<RegistryView::Entry> RegistryView::Entry::children() const {
  std::vector<Entry> children;
  for (const auto ref : state_->registry->children(ref_, state_->plane)) children.push_back(Entry(state_, ref));
  return children;
}

}  // namespace tvx
