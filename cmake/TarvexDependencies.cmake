# SPDX-License-Identifier: MIT
# Third-party packages, all from the distribution (see scripts/setup). Each is required where it is
# used, so that a missing one stops the configuration with its name rather than the build later.
include(${CMAKE_CURRENT_LIST_DIR}/TarvexFindPlist.cmake)
tarvex_find_plist(REQUIRED)
# ICU's headers give the versioned names of the few functions Tarvex opens at run time
# (src/foundation/icu_library.cpp); nothing links it. Its major version names the run-time
# dependency of the Debian packages.
find_package(ICU REQUIRED COMPONENTS uc i18n)
string(REGEX MATCH "^[0-9]+" TARVEX_ICU_MAJOR "${ICU_VERSION}")
# The JSON reader of the snapshot layer (System Information's -json reports), header-only; the
# tool's argument parser and JSON writer, which a host that builds only the library does not need.
find_package(nlohmann_json 3.10 REQUIRED)
if(TARVEX_BUILD_TOOLS)
  find_package(CLI11 REQUIRED)
endif()
if(TARVEX_BUILD_TESTS)
  find_package(GTest REQUIRED)
endif()
if(TARVEX_BUILD_BENCHMARKS)
  find_package(benchmark REQUIRED)
endif()
