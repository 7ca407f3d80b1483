// SPDX-License-Identifier: MIT
// A host's source that includes everything and makes the shared facade, compiled the way hosts
// with strict settings compile their own (tests/headers/CMakeLists.txt).
#include <tarvex/tarvex.h>

int main() { return Tarvex::investigate() ? 0 : 1; }
