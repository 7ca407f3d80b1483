// SPDX-License-Identifier: MIT
// Reading the XML plist of `ioreg -a` one entry at a time. libplist's nodes for a whole dump of
// many small entries take several times the file, so the dump is split here instead: each entry's
// own keys and values (all but its IORegistryEntryChildren) are handed to libplist as a document
// of their own, turned into a parsed entry and freed, while the children are followed here. libplist
// stays the one reader of values, so that no value reads differently from the whole-document way.
#pragma once

#include <optional>
#include <string_view>

#include "os/snapshot/registry_dumps.h"

namespace tvx::os::snapshot {

// The dump's tree, for bytes the plist checks have accepted. Nothing when the dump leaves the
// plain form plist writers give it (tags with attributes or spaces, comments or CDATA inside a
// text, text between elements, a key where a value belongs, a key holding a character reference
// in an entry's own dictionary, a second IORegistryEntryChildren in one entry) or when an entry
// would be refused: the dump is then for the whole-document reader, whose answer stands.
std::optional<ParsedTree> readXmlPlistEntries(std::string_view xml);

}  // namespace tvx::os::snapshot
