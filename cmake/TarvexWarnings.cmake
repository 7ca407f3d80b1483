# SPDX-License-Identifier: MIT
# Warning flags and sanitizers shared by every target of the project.
function(tarvex_set_warnings target)
  target_compile_options(${target} PRIVATE -Wall -Wextra -Wpedantic -Wshadow -Wconversion -Wno-sign-conversion)
  if(TARVEX_WERROR)
    target_compile_options(${target} PRIVATE -Werror)
  endif()
endfunction()

if(TARVEX_SANITIZE)
  add_compile_options(-fsanitize=${TARVEX_SANITIZE} -fno-omit-frame-pointer -fno-sanitize-recover=all)
  add_link_options(-fsanitize=${TARVEX_SANITIZE})
endif()

# A fuzzer build instruments every object for libFuzzer's coverage feedback; only the fuzz
# targets link libFuzzer's main.
if(TARVEX_BUILD_FUZZERS)
  add_compile_options(-fsanitize=fuzzer-no-link)
endif()
