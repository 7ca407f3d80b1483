// The library's version data, as a what(1)-style identification text and a number.
#pragma once

// "@(#)PROGRAM:Tarvex  PROJECT:Tarvex-1" and a line feed.
extern const char TarvexVersionString[];
extern const double TarvexVersionNumber;
