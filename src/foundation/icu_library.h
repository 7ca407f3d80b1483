// SPDX-License-Identifier: MIT
// ICU, reached at run time. Linking ICU would make the dynamic loader map and relocate its three
// large libraries at the start of every process, also of those that never compare texts or parse
// dates (a `tarvex cpu` run takes about twice as long that way). So the library is opened with
// dlopen the first time a text operation needs it, and the few C functions Tarvex calls are looked
// up by their versioned names. Code that needs ICU calls it through this table only.
#pragma once

#include <unicode/uchar.h>
#include <unicode/udat.h>
#include <unicode/ustring.h>

#include <string>
#include <vector>

namespace tvx {

struct IcuLibrary {
  decltype(&::u_strFoldCase) strFoldCase;
  decltype(&::u_strToLower) strToLower;
  decltype(&::u_isdigit) isDigit;
  decltype(&::udat_open) datOpen;
  decltype(&::udat_close) datClose;
  decltype(&::udat_setLenient) datSetLenient;
  decltype(&::udat_set2DigitYearStart) datSet2DigitYearStart;
  decltype(&::udat_parse) datParse;
};

// The functions, loaded on the first call (thread-safe, once per process; never unloaded): of the
// ICU version Tarvex was built against, else of the newest other one installed. nullptr, said
// once on standard error, when no ICU with all the functions can be opened: the caller then
// answers as for a text it cannot handle.
[[nodiscard]] const IcuLibrary* icuLibrary();

// The ICU major versions whose two libraries ("libicuuc.so.74", "libicui18n.so.74") both appear
// among the file names of a library folder, newest first.
[[nodiscard]] std::vector<int> icuMajorVersions(const std::vector<std::string>& fileNames);

}  // namespace tvx
