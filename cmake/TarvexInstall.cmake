# SPDX-License-Identifier: MIT
# What `cmake --install` puts on a host: the public headers, the library twice (static
# libtarvex.a and shared libtarvex.so with its SONAME), the tarvex tool with its manual page and
# bash completion, a CMake package (find_package(Tarvex) gives Tarvex::tarvex, the shared library,
# and Tarvex::tarvex_static) and a pkg-config file (tarvex.pc). The rules fall into the components
# the Debian packages are made of (cmake/TarvexPackage.cmake): tool, runtime (the shared library),
# dev (the rest) and debug (the separate debug information, only when asked for).
include(GNUInstallDirs)
include(CMakePackageConfigHelpers)

# The layers are compiled once, position-independent; the static and the shared library are both
# made from the same objects, with the layers' third-party libraries.
set_target_properties(tarvex PROPERTIES EXPORT_NAME tarvex_static)
add_library(tarvex_shared SHARED ${tarvex_objects})
target_link_libraries(tarvex_shared PRIVATE ${tarvex_libraries})
target_include_directories(tarvex_shared
  PUBLIC $<BUILD_INTERFACE:${PROJECT_SOURCE_DIR}/include> $<INSTALL_INTERFACE:${CMAKE_INSTALL_INCLUDEDIR}>)
target_compile_features(tarvex_shared PUBLIC cxx_std_20)
target_compile_features(tarvex PUBLIC cxx_std_20)
set_target_properties(tarvex_shared PROPERTIES
  OUTPUT_NAME tarvex EXPORT_NAME tarvex
  VERSION ${PROJECT_VERSION} SOVERSION ${PROJECT_VERSION_MAJOR}
  LINK_DEPENDS ${PROJECT_SOURCE_DIR}/cmake/libtarvex.map)
target_link_options(tarvex_shared PRIVATE -Wl,--version-script=${PROJECT_SOURCE_DIR}/cmake/libtarvex.map)
tarvex_separate_debug_info(tarvex_shared DESTINATION ${CMAKE_INSTALL_LIBDIR})

install(DIRECTORY include/tarvex DESTINATION ${CMAKE_INSTALL_INCLUDEDIR} COMPONENT dev)
install(TARGETS tarvex tarvex_shared EXPORT TarvexTargets
  ARCHIVE DESTINATION ${CMAKE_INSTALL_LIBDIR} COMPONENT dev
  LIBRARY DESTINATION ${CMAKE_INSTALL_LIBDIR} COMPONENT runtime NAMELINK_COMPONENT dev
  INCLUDES DESTINATION ${CMAKE_INSTALL_INCLUDEDIR})
tarvex_install_without_debug_info(tarvex ${CMAKE_INSTALL_LIBDIR})
install(TARGETS tarvex_cli RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR} COMPONENT tool)
install(FILES docs/tarvex.1 DESTINATION ${CMAKE_INSTALL_MANDIR}/man1 COMPONENT tool)
# Shell completion where bash-completion and zsh look for it.
install(FILES tools/tarvex/completion/tarvex.bash DESTINATION ${CMAKE_INSTALL_DATADIR}/bash-completion/completions
  RENAME tarvex COMPONENT tool)
install(FILES tools/tarvex/completion/_tarvex DESTINATION ${CMAKE_INSTALL_DATADIR}/zsh/site-functions COMPONENT tool)

set(tarvex_cmake_dir ${CMAKE_INSTALL_LIBDIR}/cmake/Tarvex)
install(EXPORT TarvexTargets NAMESPACE Tarvex:: DESTINATION ${tarvex_cmake_dir} COMPONENT dev)
configure_package_config_file(cmake/TarvexConfig.cmake.in ${PROJECT_BINARY_DIR}/TarvexConfig.cmake
  INSTALL_DESTINATION ${tarvex_cmake_dir})
write_basic_package_version_file(${PROJECT_BINARY_DIR}/TarvexConfigVersion.cmake COMPATIBILITY SameMajorVersion)
install(FILES ${PROJECT_BINARY_DIR}/TarvexConfig.cmake ${PROJECT_BINARY_DIR}/TarvexConfigVersion.cmake
  cmake/TarvexFindPlist.cmake DESTINATION ${tarvex_cmake_dir} COMPONENT dev)

# The pkg-config file finds its prefix from where it lies, so that the installed tree can move
# (cmake --install --prefix anywhere, a package root).
file(RELATIVE_PATH tarvex_pc_to_prefix "/${CMAKE_INSTALL_LIBDIR}/pkgconfig" "/")
configure_file(cmake/tarvex.pc.in ${PROJECT_BINARY_DIR}/tarvex.pc @ONLY)
install(FILES ${PROJECT_BINARY_DIR}/tarvex.pc DESTINATION ${CMAKE_INSTALL_LIBDIR}/pkgconfig COMPONENT dev)
