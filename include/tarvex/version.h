// SPDX-License-Identifier: MIT
// The library's version data, as a what(1)-style identification text and a number.
#pragma once

#include <tarvex/export.h>

// "@(#)PROGRAM:Tarvex  PROJECT:Tarvex-1" and a line feed.
TARVEX_API extern const char TarvexVersionString[];
TARVEX_API extern const double TarvexVersionNumber;
