// SPDX-License-Identifier: MIT
// The floor of `tarvex --version`: a statically linked program that prints the same two lines.
#include <unistd.h>

int main(void) {
  static const char text[] = "tarvex 1.0.0\n@(#)PROGRAM:Tarvex  PROJECT:Tarvex-1\n";
  return write(1, text, sizeof text - 1) == (long)(sizeof text - 1) ? 0 : 1;
}
