# SPDX-License-Identifier: MIT
# The tables of data/ (Mac models, registry classes) are read when the build is configured:
# tarvex_data_lines(FILE OUT) gives the file's lines less blank lines and "#" comments, and makes
# a change of the file configure again. Each caller checks and turns its own lines into rows.
function(tarvex_data_lines file out)
  set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS ${file})
  file(STRINGS ${file} lines ENCODING UTF-8)
  set(kept "")
  foreach(line IN LISTS lines)
    if(NOT line MATCHES "^[ \t]*(#.*)?$")
      list(APPEND kept "${line}")
    endif()
  endforeach()
  set(${out} "${kept}" PARENT_SCOPE)
endfunction()
