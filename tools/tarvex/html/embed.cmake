# SPDX-License-Identifier: MIT
# Builds the registry page of `tarvex html` into the tool: page.css and page.js go into page.html,
# which is then cut where its data go, and the two parts become string constants of a generated
# header. CMake runs again when one of the three files changes; the header is rewritten only when
# its text changes, so that an unchanged page costs no rebuild.
function(tarvex_embed_html_page header)
  set(dir ${CMAKE_CURRENT_FUNCTION_LIST_DIR})
  set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS ${dir}/page.html ${dir}/page.css ${dir}/page.js)
  file(READ ${dir}/page.html page)
  file(READ ${dir}/page.css css)
  file(READ ${dir}/page.js js)
  string(REPLACE "/*@PAGE_CSS@*/" "${css}" page "${page}")
  string(REPLACE "/*@PAGE_JS@*/" "${js}" page "${page}")
  set(marker "<!--@PAGE_DATA@-->")
  string(FIND "${page}" "${marker}" at)
  if(at EQUAL -1)
    message(FATAL_ERROR "${dir}/page.html has no ${marker}")
  endif()
  string(LENGTH "${marker}" marker_length)
  math(EXPR after "${at} + ${marker_length}")
  string(SUBSTRING "${page}" 0 ${at} before_data)
  string(SUBSTRING "${page}" ${after} -1 after_data)
  # A raw string ends at )tvxpage" only: no part of the page may hold that text.
  foreach(part before_data after_data)
    string(FIND "${${part}}" ")tvxpage\"" clash)
    if(NOT clash EQUAL -1)
      message(FATAL_ERROR "the registry page holds the text that ends its C++ string")
    endif()
  endforeach()
  set(TARVEX_HTML_PAGE_HEADER "// Generated from tools/tarvex/html by embed.cmake: do not edit.
#pragma once

#include <string_view>

namespace tarvex_cli {

inline constexpr std::string_view kHtmlPageBeforeData = R\"tvxpage(${before_data})tvxpage\";
inline constexpr std::string_view kHtmlPageAfterData = R\"tvxpage(${after_data})tvxpage\";

}  // namespace tarvex_cli
")
  file(CONFIGURE OUTPUT ${header} CONTENT "@TARVEX_HTML_PAGE_HEADER@" @ONLY)
endfunction()
