#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# Dumps shaped to cost far more than their size, through the tool: a chain of entries past the
# depth limit and a class chain past the class chain limit are refused with exit status 2 naming
# the limit; a chain within the limit is written as `ioreg -a` and read back; `ioreg -r` over a
# chain whose every entry matches would write each entry once per entry above it, and is refused
# naming the output budget rather than written.
#   hostile_shapes.sh TOOL
set -uo pipefail
tool=$1
failures=0
fail() { echo "FAIL: $*" >&2; failures=$((failures + 1)); }
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

# A chain of `depth` entries below Root, each of class `class`.
chain() {
  awk -v depth="$1" -v class="$2" 'BEGIN {
    print "+-o Root  <class IORegistryEntry, id 0x100000100>"
    for (i = 1; i <= depth; i++) {
      pad = ""
      for (j = 0; j < i; j++) pad = pad "  "
      printf "%s+-o E%d  <class %s, id 0x%x>\n", pad, i, class, 4096 + i
    }
  }'
}

# Each row: name, the dump, the exit status, what the message or output holds.
expect() {
  local name=$1 status=$2 holds=$3
  shift 3
  local out
  out=$("$tool" "$@" 2>&1)
  local got=$?
  [ "$got" -eq "$status" ] || fail "$name: exit status $got, not $status"
  case "$out" in *"$holds"*) ;; *) fail "$name: the output does not hold '$holds': ${out:0:300}" ;; esac
}

mkdir "$work/deep" "$work/within" "$work/classes" "$work/readback"
chain 600 IOService >"$work/deep/ioreg.txt"
expect "entries past the depth limit" 2 "the depth limit" --snapshot "$work/deep" ioreg

chain 400 IOService >"$work/within/ioreg.txt"
"$tool" --snapshot "$work/within" ioreg -a >"$work/readback/ioreg.plist" || fail "ioreg -a of a 400-deep chain failed"
expect "a 400-deep chain read back from ioreg -a" 0 "+-o E400" --snapshot "$work/readback" ioreg
expect "ioreg -r over a chain whose every entry matches" 2 "the output budget" --snapshot "$work/within" ioreg -r -c IOService

classes="IORegistryEntry:IOService"
for i in $(seq 1 100); do classes="$classes:C$i"; done
printf '+-o Root  <class IORegistryEntry, id 0x100000100>\n  +-o E  <class %s, id 0x100000200>\n' "$classes" \
  >"$work/classes/ioreg.txt"
expect "a class chain past the limit" 2 "the class chain limit" --snapshot "$work/classes" gpu

[ "$failures" -eq 0 ] || exit 1
echo "all shapes bounded"
