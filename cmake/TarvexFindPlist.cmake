# SPDX-License-Identifier: MIT
# libplist through pkg-config, for Tarvex's own build and for its installed CMake package alike.
# The imported target is PkgConfig::Tarvex_plist; everything pkg_check_modules sets stays inside
# the function or under the Tarvex_plist_ prefix, so that a project using Tarvex keeps its own
# PLIST_* variables.
#   tarvex_find_plist([REQUIRED])   sets Tarvex_plist_FOUND in the caller
function(tarvex_find_plist)
  find_package(PkgConfig QUIET)
  if(PKG_CONFIG_FOUND)
    pkg_check_modules(Tarvex_plist ${ARGN} QUIET IMPORTED_TARGET libplist-2.0)
  elseif("REQUIRED" IN_LIST ARGN)
    message(FATAL_ERROR "Tarvex needs pkg-config to find libplist-2.0")
  endif()
  if(NOT TARGET PkgConfig::Tarvex_plist AND "REQUIRED" IN_LIST ARGN)
    message(FATAL_ERROR "Tarvex needs libplist-2.0 (Debian package libplist-dev)")
  endif()
  set(Tarvex_plist_FOUND ${Tarvex_plist_FOUND} PARENT_SCOPE)
endfunction()
