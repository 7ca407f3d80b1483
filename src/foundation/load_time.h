// SPDX-License-Identifier: MIT
// Exported tables whose types the compiler cannot build at compile time (std::map, std::string).
// A host that links the library statically may run its own global constructors before the
// library's, and its destructors after them. So the library's operations never read these tables:
// they read constexpr arrays, from which the exported copies are made. A copy lives in room of its
// own that is constant data (no constructor of the compiler's, so nothing to run in the wrong
// order); a constructor of the library that runs before every constructor without a priority
// (101, in whatever order the objects were linked) builds it there, and nothing ever destroys it.
// The exported name is a reference to it, bound at compile time.
#pragma once

#include <new>
#include <utility>

namespace tvx {

template <class T>
union BuiltFirst {
  constexpr BuiltFirst() : none() {}
  // Leaves the object alone: a host's destructor may still read it.
  ~BuiltFirst() {}
  template <class... Args>
  void build(Args&&... args) {
    new (&object) T(std::forward<Args>(args)...);
  }

  char none;
  T object;
};

}  // namespace tvx

// Marks the function that builds a file's BuiltFirst objects.
#define TVX_BUILDS_FIRST __attribute__((constructor(101)))
