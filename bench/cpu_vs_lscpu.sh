#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# Whole-process wall time of `tarvex cpu` next to lscpu (util-linux), side by side in one run:
# both read the processor facts of this machine from procfs and sysfs.
#   bench/cpu_vs_lscpu.sh [BUILD_DIR]    (default: build)
set -euo pipefail
cd "$(dirname "$0")/.."
dir=${1:-build}
cmake --build "$dir" -j8 --target tarvex_cli >/dev/null
hyperfine -N --warmup 20 --runs 400 "$dir/tools/tarvex/tarvex cpu" lscpu
