#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# Whole-process start-up cost of linking ICU: `tarvex cpu` of the normal build (ICU opened at run
# time, only when a text needs it) against a build whose tool links the ICU libraries, so that the
# dynamic loader maps and relocates them at every start.
#   bench/icu_link_startup.sh [BUILD_DIR]    (default: build; the linked variant goes to build-icu-linked)
set -euo pipefail
cd "$(dirname "$0")/.."
dir=${1:-build}
linked=build-icu-linked
cmake -S . -B "$linked" -G Ninja -DTARVEX_BUILD_TESTS=OFF -DTARVEX_BUILD_BENCHMARKS=OFF \
  "-DCMAKE_EXE_LINKER_FLAGS=-Wl,--no-as-needed -licuuc -licui18n -Wl,--as-needed" >/dev/null
cmake --build "$linked" -j8 --target tarvex_cli >/dev/null
cmake --build "$dir" -j8 --target tarvex_cli >/dev/null
if ldd "$dir/tools/tarvex/tarvex" | grep -q libicu; then echo "$dir links ICU" >&2; exit 1; fi
hyperfine -N -w 50 -r 1000 "$dir/tools/tarvex/tarvex cpu" "$linked/tools/tarvex/tarvex cpu"
