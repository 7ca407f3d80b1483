#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# Building this machine's registry from sysfs next to a whole `lspci -nn` run: the build in
# process (Google Benchmark, tarvex_linux_registry_bench), then whole processes side by side under
# hyperfine: lspci, `tarvex mac` (process start, the whole registry build, one lookup) and
# `tarvex --version` (process start alone).
#   bench/registry_vs_lspci.sh [BUILD_DIR]    (default: build)
set -euo pipefail
cd "$(dirname "$0")/.."
dir=${1:-build}
cmake --build "$dir" -j8 --target tarvex_cli tarvex_linux_registry_bench >/dev/null
"$dir/bench/tarvex_linux_registry_bench" --benchmark_filter=Live --benchmark_repetitions=10 \
  --benchmark_report_aggregates_only=true
hyperfine -N --warmup 20 --runs 400 'lspci -nn' "$dir/tools/tarvex/tarvex mac" "$dir/tools/tarvex/tarvex --version"
