# SPDX-License-Identifier: MIT
# The library, twice, from the same position-independent objects of the layers: the shared
# libtarvex.so (with its SONAME and the exports of cmake/libtarvex.map) and the static libtarvex.a.
# A host sees the same two targets whether it builds Tarvex as a subproject (add_subdirectory,
# FetchContent) or finds the installed package (find_package(Tarvex)):
#   Tarvex::tarvex         the shared library
#   Tarvex::tarvex_static  the static library
# Tarvex's own programs (the tool, tests, benchmarks, fuzzers) link the static one: the tests
# reach past the public headers into functions that the shared library does not export.
tarvex_layer_objects(tarvex_objects tarvex_libraries)

add_library(tarvex STATIC ${tarvex_objects})
add_library(tarvex_shared SHARED ${tarvex_objects})
foreach(library tarvex tarvex_shared)
  target_link_libraries(${library} PRIVATE ${tarvex_libraries})
  target_include_directories(${library}
    PUBLIC $<BUILD_INTERFACE:${PROJECT_SOURCE_DIR}/include> $<INSTALL_INTERFACE:${CMAKE_INSTALL_INCLUDEDIR}>)
  target_compile_features(${library} PUBLIC cxx_std_20)
endforeach()
set_target_properties(tarvex PROPERTIES EXPORT_NAME tarvex_static)
set_target_properties(tarvex_shared PROPERTIES
  OUTPUT_NAME tarvex EXPORT_NAME tarvex
  VERSION ${PROJECT_VERSION} SOVERSION ${PROJECT_VERSION_MAJOR}
  LINK_DEPENDS ${PROJECT_SOURCE_DIR}/cmake/libtarvex.map)
target_link_options(tarvex_shared PRIVATE -Wl,--version-script=${PROJECT_SOURCE_DIR}/cmake/libtarvex.map)
tarvex_separate_debug_info(tarvex_shared DESTINATION ${CMAKE_INSTALL_LIBDIR})

add_library(Tarvex::tarvex ALIAS tarvex_shared)
add_library(Tarvex::tarvex_static ALIAS tarvex)
