// SPDX-License-Identifier: MIT
// The files Apple's registry explorer app saves (".ioreg"): a keyed archive (keyed_archive.h)
// whose root object, the app's data store, lists every registry entry it read under
// "registryEntries" and the planes under "registryPlanes". Each entry is an object with
//   name, location       its name and location, those of the IOService plane where it sits there
//                        ($null: no location)
//   inheritance          an array of its class, then each superclass up to OSObject
//   properties           its properties, the bytes of an XML property list of one dictionary
//   childrenInPlanes     plane name -> the array of its children in that plane
//   namesInPlanes, locationsInPlanes, parentsInPlanes   plane name -> its name, location, parents
//   isRegistryRoot       true for Root only
// and figures of the app's own (retain and busy counts, dates, "entryTag", the app's serial
// number, not the registry ID, which such a file does not keep). One entry is one object however
// many planes and parents it has.
#pragma once

#include <memory>
#include <string_view>

#include "foundation/result.h"
#include "os/registry_tree.h"

namespace tvx::os::snapshot {

// The registry such a file describes: every entry of its IOService and IODeviceTree planes, each
// with its class chain (so the classes need no table), its properties and its children in order,
// an entry below several parents placed below each. Entries get registry IDs of their own, as the
// file keeps none. The registry has no other planes: entries that sit only in one of the file's
// other planes (IOPower, IOACPIPlane, IOUSB, ...) are left out. A malformed file is refused
// naming the object, or the byte offset where its plist is unreadable.
[[nodiscard]] Result<std::shared_ptr<const Registry>> parseIoregArchive(std::string_view bytes);

}  // namespace tvx::os::snapshot
