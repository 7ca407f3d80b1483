// The library's version data.
#include <tarvex/version.h>

const char TarvexVersionString[] = "@(#)PROGRAM:Tarvex  PROJECT:Tarvex-1\n";
const double TarvexVersionNumber = 1.0;
