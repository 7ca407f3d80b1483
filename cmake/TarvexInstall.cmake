# SPDX-License-Identifier: MIT
# What `cmake --install` puts on a host (only where TARVEX_INSTALL is set: when Tarvex is built on
# its own, or a host asks for it): the public headers, the library twice (static libtarvex.a and
# shared libtarvex.so with its SONAME), the tarvex tool with its manual page and shell
# completions, a CMake package (find_package(Tarvex) gives Tarvex::tarvex, the shared library,
# and Tarvex::tarvex_static, as a subproject does) and a pkg-config file (tarvex.pc). The rules
# fall into the components the Debian packages are made of (cmake/TarvexPackage.cmake): tool,
# runtime (the shared library), dev (the rest) and debug (the separate debug information, only
# when asked for). Each of the packages' components has its own documentation folder with the
# copyright file and the changelog.
include(GNUInstallDirs)
include(CMakePackageConfigHelpers)
# Where zsh finds the completion: Debian's zsh reads vendor-completions below /usr; a zsh of its own
# (below /usr/local, say) reads site-functions of its prefix.
set(TARVEX_INSTALL_ZSHDIR ${CMAKE_INSTALL_DATADIR}/zsh/vendor-completions CACHE PATH
  "Folder of the zsh completion, below the prefix")

# Every package carries the changelog, whose top entry must be this version's.
file(STRINGS packaging/debian/changelog tarvex_changelog_top LIMIT_COUNT 1)
if(NOT tarvex_changelog_top MATCHES "^tarvex \\(${PROJECT_VERSION}\\) ")
  message(FATAL_ERROR "packaging/debian/changelog has no entry for ${PROJECT_VERSION} at its top")
endif()

# The manual page and the changelog are installed compressed, without a time stamp (gzip -n), as
# man and Debian expect them.
find_program(TARVEX_GZIP gzip REQUIRED)
set(tarvex_compressed ${PROJECT_BINARY_DIR}/compressed)
set(tarvex_compressed_files "")
foreach(source docs/tarvex.1 packaging/debian/changelog)
  get_filename_component(name ${source} NAME)
  add_custom_command(OUTPUT ${tarvex_compressed}/${name}.gz
    COMMAND ${CMAKE_COMMAND} -E copy ${PROJECT_SOURCE_DIR}/${source} ${tarvex_compressed}/${name}
    COMMAND ${TARVEX_GZIP} -9nf ${tarvex_compressed}/${name}
    DEPENDS ${PROJECT_SOURCE_DIR}/${source} VERBATIM)
  list(APPEND tarvex_compressed_files ${tarvex_compressed}/${name}.gz)
endforeach()
add_custom_target(tarvex_compressed_docs ALL DEPENDS ${tarvex_compressed_files})

install(DIRECTORY include/tarvex DESTINATION ${CMAKE_INSTALL_INCLUDEDIR} COMPONENT dev)
install(TARGETS tarvex tarvex_shared EXPORT TarvexTargets
  ARCHIVE DESTINATION ${CMAKE_INSTALL_LIBDIR} COMPONENT dev
  LIBRARY DESTINATION ${CMAKE_INSTALL_LIBDIR} COMPONENT runtime NAMELINK_COMPONENT dev
  INCLUDES DESTINATION ${CMAKE_INSTALL_INCLUDEDIR})
tarvex_install_without_debug_info(tarvex ${CMAKE_INSTALL_LIBDIR})
set(tarvex_doc_folders runtime libtarvex${PROJECT_VERSION_MAJOR} dev libtarvex-dev)
if(TARGET tarvex_cli)
  install(TARGETS tarvex_cli RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR} COMPONENT tool)
  install(FILES ${tarvex_compressed}/tarvex.1.gz DESTINATION ${CMAKE_INSTALL_MANDIR}/man1 COMPONENT tool)
  install(FILES tools/tarvex/completion/tarvex.bash DESTINATION ${CMAKE_INSTALL_DATADIR}/bash-completion/completions
    RENAME tarvex COMPONENT tool)
  install(FILES tools/tarvex/completion/_tarvex DESTINATION ${TARVEX_INSTALL_ZSHDIR} COMPONENT tool)
  list(APPEND tarvex_doc_folders tool tarvex)
endif()
while(tarvex_doc_folders)
  list(POP_FRONT tarvex_doc_folders component package)
  install(FILES packaging/debian/copyright ${tarvex_compressed}/changelog.gz
    DESTINATION ${CMAKE_INSTALL_DATAROOTDIR}/doc/${package} COMPONENT ${component})
endwhile()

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
