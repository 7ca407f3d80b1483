# SPDX-License-Identifier: MIT
# The installed build is optimised and small, with its debug information kept apart. With
# TARVEX_SEPARATE_DEBUG_INFO (on when Tarvex is built on its own) a Release build compiles with -g;
# after linking, the tool and the shared library keep only their symbols and a link to NAME.debug
# beside them (.gnu_debuglink), where gdb finds it in the build tree. Installed, those files go to
# .debug/ beside the programs (gdb looks there too), and only with `--component debug`; the static
# library is installed without debug information, as Debian's dh_strip leaves it.
include(GNUInstallDirs)

# Release at -O2, the level Debian builds its packages with; GCC 12 at -O3 also warns falsely of
# overlapping copies inside std::string concatenation (-Wrestrict), which -Werror would stop.
if(PROJECT_IS_TOP_LEVEL)
  string(REPLACE "-O3" "-O2" CMAKE_CXX_FLAGS_RELEASE "${CMAKE_CXX_FLAGS_RELEASE}")
endif()

set(TARVEX_SPLITTING_DEBUG_INFO OFF)
if(TARVEX_SEPARATE_DEBUG_INFO AND CMAKE_BUILD_TYPE STREQUAL "Release")
  if(NOT CMAKE_OBJCOPY)
    message(FATAL_ERROR "TARVEX_SEPARATE_DEBUG_INFO needs objcopy (binutils), or -DTARVEX_SEPARATE_DEBUG_INFO=OFF")
  endif()
  string(APPEND CMAKE_CXX_FLAGS_RELEASE " -g")
  set(TARVEX_SPLITTING_DEBUG_INFO ON)
endif()

# tarvex_separate_debug_info(target DESTINATION dir): moves the debug information of a program or
# shared library into its .debug file, installed below dir/.debug.
function(tarvex_separate_debug_info target)
  cmake_parse_arguments(ARG "" "DESTINATION" "" ${ARGN})
  if(NOT TARVEX_SPLITTING_DEBUG_INFO)
    return()
  endif()
  set(file $<TARGET_FILE:${target}>)
  add_custom_command(TARGET ${target} POST_BUILD
    COMMAND ${CMAKE_OBJCOPY} --only-keep-debug ${file} ${file}.debug
    COMMAND ${CMAKE_OBJCOPY} --strip-debug --add-gnu-debuglink=${file}.debug ${file}
    VERBATIM)
  if(TARVEX_INSTALL)
    install(FILES ${file}.debug DESTINATION ${ARG_DESTINATION}/.debug COMPONENT debug EXCLUDE_FROM_ALL)
  endif()
endfunction()

# Removes the debug information of an installed static library (install(CODE) of its rule).
function(tarvex_install_without_debug_info target destination)
  if(NOT TARVEX_SPLITTING_DEBUG_INFO)
    return()
  endif()
  install(CODE "execute_process(COMMAND \"${CMAKE_OBJCOPY}\" --strip-debug
    \"\$ENV{DESTDIR}\${CMAKE_INSTALL_PREFIX}/${destination}/$<TARGET_FILE_NAME:${target}>\" COMMAND_ERROR_IS_FATAL ANY)"
    COMPONENT dev)
endfunction()
