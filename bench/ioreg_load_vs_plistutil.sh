#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# Loading a several-MB `ioreg -a` XML dump against libplist's own plistutil on the same file.
# The dump is made here from the laptop fixture, repeated, and never committed.
#   bench/ioreg_load_vs_plistutil.sh [BUILD_DIR] [COPIES]    (defaults: build, 400)
set -euo pipefail
cd "$(dirname "$0")/.."
dir=${1:-build}
copies=${2:-400}
cmake --build "$dir" -j8 --target tarvex_ioreg_plist_gen tarvex_ioreg_load >/dev/null
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
"$dir/bench/tarvex_ioreg_plist_gen" tests/fixtures/snapshots/laptop-battery-intel-gpu "$copies" "$work/ioreg.plist"
ls -l "$work/ioreg.plist" | awk '{printf "dump: %.1f MB\n", $5 / 1048576}'
hyperfine -N -w 3 -r 20 "plistutil -i $work/ioreg.plist -o $work/out.bplist" "$dir/bench/tarvex_ioreg_load $work/ioreg.plist"
