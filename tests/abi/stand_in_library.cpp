// SPDX-License-Identifier: MIT
// A shared library that exports none of Tarvex's interface: given to the symbol check in place of
// libtarvex.so, every public function the static library defines must show as not exported.
extern "C" __attribute__((visibility("default"))) int tarvexAbiStandIn() { return 0; }
