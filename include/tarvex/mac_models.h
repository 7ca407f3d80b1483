// SPDX-License-Identifier: MIT
// The marketing name and product family of a Mac model identifier, from a table of every Mac
// model since 2006 built into the library (its data file, with the sources it was taken from, is
// data/mac-models.txt of the source tree). The family rules of TVX_Common::stringToFamily stay
// as they are; this is what a person calls the machine.
#pragma once

#include <tarvex/export.h>

#include <optional>
#include <string>
#include <string_view>

struct TarvexMacModel {
  // "MacBook Air (M1, 2020)"; an identifier Apple used for several models names them all,
  // joined by " / ": "MacBook Pro (Retina, 13-inch, Late 2013) / MacBook Pro (Retina, 13-inch, Mid 2014)".
  std::string name;
  // "MacBook Air", "MacBook Pro", "iMac", "iMac Pro", "Mac mini", "Mac Studio", "Mac Pro",
  // "MacBook" or "Xserve".
  std::string family;
};

// Matches the identifier exactly, case included; zero characters at its end (a model read from
// registry data keeps its terminating zero byte) are ignored. Absent for an identifier the table
// does not hold.
[[nodiscard]] TARVEX_API std::optional<TarvexMacModel> macModelFromIdentifier(std::string_view identifier);
