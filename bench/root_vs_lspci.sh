#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# A whole `tarvex --root DIR` run (every report, JSON) next to `lspci -nn` reading the same saved
# tree, on the shared real capture with the most PCI devices and on the largest one, under
# hyperfine. The captures are unpacked into a temporary folder; none of them is kept.
#   bench/root_vs_lspci.sh [BUILD_DIR] [CAPTURES_DIR]
#     (defaults: build, ../shared/linux-captures beside the checkout)
set -euo pipefail
cd "$(dirname "$0")/.."
dir=${1:-build}
captures=${2:-../shared/linux-captures}
cmake --build "$dir" -j3 --target tarvex_cli >/dev/null
tarvex=$(readlink -f "$dir/tools/tarvex/tarvex")
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

for capture in hwloc-32em64t-2n8c+dax+nvme+mic+dimms ul-x86_64-epyc_7451; do
  tarball=$(ls "$captures/$capture".tar.*)
  mkdir "$work/$capture"
  tar -xf "$tarball" -C "$work/$capture"
  root=$work/$capture
  [ -d "$root/sys" ] || [ -d "$root/proc" ] || root=$(ls -d "$root"/*/ | head -n 1)
  root=${root%/}
  echo "== $capture: $(ls "$root/sys/bus/pci/devices" 2>/dev/null | wc -l) PCI functions," \
    "$(ls -d "$root"/sys/devices/system/cpu/cpu[0-9]* | wc -l) CPUs"
  # lspci ends with status 1 on a tree without PCI devices; its time still counts.
  hyperfine -N -i --warmup 20 --runs 200 \
    "lspci -nn -A linux-sysfs -O sysfs.path=$root/sys/bus/pci" \
    "$tarvex --root $root --json" \
    "$tarvex --root $root pci"
done
