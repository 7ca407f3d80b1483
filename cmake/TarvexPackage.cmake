# SPDX-License-Identifier: MIT
# Debian packages of the install components, made with `cpack -G DEB` in the build folder, each
# with its copyright file and changelog (cmake/TarvexInstall.cmake); scripts/check-install lints
# them and installs and purges them in a scratch root:
#   tarvex         the tool, its manual page and shell completions (tool)
#   libtarvex1     the shared library, its shlibs file and the ldconfig trigger (runtime)
#   libtarvex-dev  headers, static library, the shared library's link, CMake package, tarvex.pc (dev)
# dpkg-shlibdeps finds what the programs link (libplist, the C++ runtime). ICU is opened at run
# time, so no linker sees it: its package, of the version Tarvex was built with, is named here, as
# is the pci.ids database the PCI names come from when a host ships none.
set(CPACK_PACKAGE_NAME tarvex)
set(CPACK_PACKAGE_VENDOR "Tarvex")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "${PROJECT_DESCRIPTION}")
set(CPACK_PACKAGE_HOMEPAGE_URL "https://tarvex.org")
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
set(CPACK_STRIP_FILES ON)
set(CPACK_COMPONENTS_ALL runtime dev)
if(TARGET tarvex_cli)
  list(APPEND CPACK_COMPONENTS_ALL tool)
endif()
set(CPACK_DEB_COMPONENT_INSTALL ON)
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_MAINTAINER "Tarvex developers <tarvex@tarvex.org>")
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
set(tarvex_icu_package libicu${TARVEX_ICU_MAJOR})

set(CPACK_DEBIAN_TOOL_PACKAGE_NAME tarvex)
set(CPACK_DEBIAN_TOOL_PACKAGE_SECTION utils)
set(CPACK_DEBIAN_TOOL_PACKAGE_DEPENDS "${tarvex_icu_package}, pci.ids")
set(CPACK_COMPONENT_TOOL_DESCRIPTION "System information for Macs: the tarvex command
 Prints the processor, memory, platform, battery, graphics, PCI devices,
 EFI device-properties strings and MAC address of this machine, or of a Mac
 from its saved dumps, as text or JSON.")

set(CPACK_DEBIAN_RUNTIME_PACKAGE_NAME libtarvex${PROJECT_VERSION_MAJOR})
set(CPACK_DEBIAN_RUNTIME_PACKAGE_SECTION libs)
set(CPACK_DEBIAN_RUNTIME_PACKAGE_DEPENDS "${tarvex_icu_package}")
set(CPACK_DEBIAN_RUNTIME_PACKAGE_RECOMMENDS "pci.ids")
# The shlibs file that makes dpkg-shlibdeps name this package for programs linked to the library,
# and the ldconfig trigger that makes the library known when installed or removed; the maintainer
# scripts CPack adds, which call ldconfig themselves, are taken out again after packaging.
set(tarvex_control ${PROJECT_BINARY_DIR}/debian-control)
file(WRITE ${tarvex_control}/shlibs
  "libtarvex ${PROJECT_VERSION_MAJOR} ${CPACK_DEBIAN_RUNTIME_PACKAGE_NAME} (>= ${PROJECT_VERSION})\n")
file(WRITE ${tarvex_control}/triggers "activate-noawait ldconfig\n")
set(CPACK_DEBIAN_RUNTIME_PACKAGE_CONTROL_EXTRA ${tarvex_control}/shlibs ${tarvex_control}/triggers)
set(CPACK_POST_BUILD_SCRIPTS ${PROJECT_SOURCE_DIR}/cmake/TarvexDebianTriggers.cmake)
set(CPACK_DEBIAN_PACKAGE_CONTROL_STRICT_PERMISSION ON)
set(CPACK_COMPONENT_RUNTIME_DESCRIPTION "System information for Macs: shared library
 The processor, memory, platform, battery, graphics, PCI and network reports
 of Tarvex, for programs linked to it.")

set(CPACK_DEBIAN_DEV_PACKAGE_NAME libtarvex-dev)
set(CPACK_DEBIAN_DEV_PACKAGE_SECTION libdevel)
# The development package holds no program of its own to ask dpkg-shlibdeps about.
set(CPACK_DEBIAN_DEV_PACKAGE_SHLIBDEPS OFF)
# No ICU development files: no public header includes ICU and nothing links it.
set(CPACK_DEBIAN_DEV_PACKAGE_DEPENDS "libtarvex${PROJECT_VERSION_MAJOR} (= ${PROJECT_VERSION}), libplist-dev")
set(CPACK_COMPONENT_DEV_DESCRIPTION "System information for Macs: development files
 Headers, the static library, the CMake package (find_package(Tarvex)) and
 the pkg-config file (tarvex.pc) of Tarvex.")

include(CPack)
