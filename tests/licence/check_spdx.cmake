# SPDX-License-Identifier: MIT
# Checks that every source file of the project opens with its licence line: the first line, or
# the second one after a "#!" or "#compdef" line. Source files are C++ sources and headers, CMake
# files, shell, Perl and Python scripts, completion scripts and the manual page; fixtures, fuzzing
# corpora and golden outputs are data and carry none. Build folders (those holding a
# CMakeCache.txt) inside the project are passed over. Every file without the line is named; the
# check fails if there is one, or if it found no source file at all.
#   cmake -DROOT=. -P tests/licence/check_spdx.cmake
cmake_policy(VERSION 3.25)
if(NOT ROOT)
  message(FATAL_ERROR "usage: cmake -DROOT=project-folder -P check_spdx.cmake")
endif()
set(tag "SPDX-License-Identifier: MIT")

file(GLOB entries RELATIVE ${ROOT} ${ROOT}/* ${ROOT}/.ci)
set(candidates "")
foreach(entry IN LISTS entries)
  if(IS_DIRECTORY ${ROOT}/${entry})
    if(entry STREQUAL ".git" OR EXISTS ${ROOT}/${entry}/CMakeCache.txt)
      continue()
    endif()
    file(GLOB_RECURSE inside RELATIVE ${ROOT} ${ROOT}/${entry}/*)
    list(APPEND candidates ${inside})
  else()
    list(APPEND candidates ${entry})
  endif()
endforeach()
list(FILTER candidates EXCLUDE REGEX "(^|/)(fixtures|corpus|golden)/")

set(checked 0)
set(missing 0)
foreach(file IN LISTS candidates)
  get_filename_component(name ${file} NAME)
  file(READ ${ROOT}/${file} head LIMIT 400)
  if(NOT (name STREQUAL "CMakeLists.txt" OR name MATCHES "\\.(cpp|h|cmake|cmake\\.in|pc\\.in|map|sh|pl|py|bash|1)$"
          OR head MATCHES "^#(!|compdef)"))
    continue()
  endif()
  math(EXPR checked "${checked} + 1")
  string(REGEX REPLACE "^#(!|compdef)[^\n]*\n" "" head "${head}")
  string(REGEX MATCH "^[^\n]*" first "${head}")
  string(FIND "${first}" "${tag}" at)
  if(at EQUAL -1)
    message("${file}:1: no \"${tag}\" line")
    math(EXPR missing "${missing} + 1")
  endif()
endforeach()

if(checked EQUAL 0)
  message(FATAL_ERROR "no source file found below ${ROOT}")
elseif(missing GREATER 0)
  message(FATAL_ERROR "${missing} of ${checked} source files lack the licence line")
endif()
message("${checked} source files carry the licence line")
