#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# Whole-process times of `tarvex --version`, `tarvex cpu` and `tarvex pci` against their floors
# (bench/floor/: static C programs that read each needed file once and print the same lines) and
# against the peers lscpu and `lspci -nn`, all in one hyperfine run, then each command's median as
# a ratio to its floor and its peer. The goal: within 1.5 times the floor.
#   bench/floors.sh [BUILD_DIR] [RUNS]    (defaults: build, 300)
set -euo pipefail
cd "$(dirname "$0")/.."
dir=${1:-build}
runs=${2:-300}
cmake --build "$dir" --target tarvex_cli tarvex_pci_floor tarvex_cpu_floor tarvex_version_floor 2>/dev/null >/dev/null
tool=$dir/tools/tarvex/tarvex
floors=$dir/bench
csv=$(mktemp)
trap 'rm -f "$csv"' EXIT
hyperfine -N --warmup 30 --runs "$runs" --export-csv "$csv" \
  "$floors/tarvex_version_floor" "$tool --version" \
  "$floors/tarvex_cpu_floor" "$tool cpu" lscpu \
  "$floors/tarvex_pci_floor" "$tool pci" "lspci -nn" 2>/dev/null >/dev/null
# command,mean,stddev,median,user,system,min,max: the median in ms with the spread (min-max).
awk -F, -v tool="$tool" -v floors="$floors" '
  NR > 1 {
    name = $1; sub(floors "/tarvex_", "", name); sub(tool " ", "tarvex ", name)
    median[name] = $4 * 1000; low[name] = $7 * 1000; high[name] = $8 * 1000; order[++n] = name
  }
  END {
    printf "%-16s %9s %17s %9s %9s\n", "command", "median", "spread", "x floor", "x peer"
    split("tarvex --version:version_floor:,tarvex cpu:cpu_floor:lscpu,tarvex pci:pci_floor:lspci -nn", rows, ",")
    for (i = 1; i <= n; ++i) printf "%-16s %7.2fms %7.2f-%7.2fms\n", order[i], median[order[i]], low[order[i]], high[order[i]]
    print ""
    for (r in rows) {
      split(rows[r], f, ":")
      peer = f[3] != "" ? sprintf("%.2f x %s", median[f[1]] / median[f[3]], f[3]) : ""
      printf "%-16s %.2f x its floor   %s\n", f[1], median[f[1]] / median[f[2]], peer
    }
  }' "$csv"
