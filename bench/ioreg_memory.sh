#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# Peak memory of the tool on a snapshot whose ioreg.txt holds many tiny entries, as a multiple
# of the file's size: loading alone (`pci`, which lists nothing here), the tree's text and the
# tree's JSON. Two forms of dump: "tiny", entries as `ioreg -l` prints them with one short
# property each, "bare", entry lines cut to name, class and ID without braces, the densest
# text the reader takes, and "plist", the tiny dump as the XML plist of `ioreg -a` (ioreg.plist). What the same command takes on a snapshot of the root alone is taken
# off first, so that the figure is what the entries cost. Sizes grow tenfold, so a ratio that
# stays flat shows memory growing linearly with the file.
#   bench/ioreg_memory.sh [BUILD_DIR] [ENTRIES...]   (defaults: build, 10000 100000)
set -euo pipefail
cd "$(dirname "$0")/.."
dir=${1:-build}
shift || true
sizes=("$@")
[ ${#sizes[@]} -gt 0 ] || sizes=(10000 100000)
cmake --build "$dir" -j3 --target tarvex_cli >/dev/null
tarvex=$(readlink -f "$dir/tools/tarvex/tarvex")
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

# The tool may end with status 1 (nothing to list); the peak is still what it took.
peak_kib() { { /usr/bin/time -f %M "$@" 2>&1 >/dev/null || true; } | tail -n 1; }
mkdir "$work/root"
echo "+-o Root  <class IORegistryEntry, id 0x100000100, retain 10>" >"$work/root/ioreg.txt"
commands=(pci ioreg "--json ioreg")
declare -A baseline
for command in "${commands[@]}"; do
  # shellcheck disable=SC2086 # the command's words are meant to split
  baseline[$command]=$(peak_kib "$tarvex" --snapshot "$work/root" $command)
done

dump() {  # FORM ENTRIES
  awk -v form="$1" -v n="$2" 'BEGIN {
    print "+-o Root  <class IORegistryEntry, id 0x100000100, retain 10>"
    if (form == "tiny") print "  {\n  }\n  "
    for (i = 0; i < n; i++) {
      if (form == "tiny") {
        printf "  +-o E%d  <class IOService, id 0x1%08x, registered, matched, active, busy 0 (0 ms), retain 5>\n", i, 4096 + i
        print "  |   {\n  |     \"A\" = 1\n  |   }\n  |   "
      } else {
        printf "  +-o E%d  <class C, id 0x1%08x>\n", i, 4096 + i
      }
    }
  }'
}

for entries in "${sizes[@]}"; do
  for form in tiny bare plist; do
    mkdir -p "$work/$form$entries"
    if [ "$form" = plist ]; then
      mkdir -p "$work/text$entries"
      dump tiny "$entries" >"$work/text$entries/ioreg.txt"
      "$tarvex" --snapshot "$work/text$entries" ioreg -a >"$work/$form$entries/ioreg.plist"
      rm -rf "${work:?}/text$entries"
    else
      dump "$form" "$entries" >"$work/$form$entries/ioreg.txt"
    fi
    bytes=$(stat -c %s "$work/$form$entries"/ioreg.*)
    printf '%-4s %8d entries, %7.1f MB:' "$form" "$entries" "$(echo "$bytes / 1000000" | bc -l)"
    for command in "${commands[@]}"; do
      # shellcheck disable=SC2086 # the command's words are meant to split
      kib=$(peak_kib "$tarvex" --snapshot "$work/$form$entries" $command)
      printf '  %s %.2fx' "${command// /}" "$(echo "($kib - ${baseline[$command]}) * 1024 / $bytes" | bc -l)"
    done
    echo
    rm -rf "${work:?}/$form$entries"
  done
done
