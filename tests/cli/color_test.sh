#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# When `ioreg -b` writes its bold names: on a terminal by default, never in a pipe or a file,
# never under NO_COLOR (unless it is empty), and as --color=always|never says regardless of either.
#   color_test.sh TARVEX SNAPSHOT
set -uo pipefail
tarvex=$1 snapshot=$2
failures=0
bold=$'\e[1mRoot\e[0m  <class'

# on_terminal ENV... -- ARGS...: the tool's output as a terminal shows it (script(1) gives it one).
on_terminal() {
  local settings=()
  while [ "$1" != -- ]; do settings+=("$1"); shift; done
  shift
  env -u NO_COLOR "${settings[@]}" script -qec "$(printf '%q ' "$tarvex" --snapshot "$snapshot" "$@")" /dev/null
}
in_pipe() { env -u NO_COLOR "$@" | cat; }

# row NAME EXPECTED(bold|plain) OUTPUT
row() {
  local name=$1 expected=$2 output=$3 shown=plain
  [[ $output == *"$bold"* ]] && shown=bold
  if [ "$shown" != "$expected" ]; then
    echo "FAIL: $name: names are $shown, expected $expected" >&2
    failures=$((failures + 1))
  fi
}

row "a terminal" bold "$(on_terminal -- ioreg -b -d 1)"
row "a terminal under NO_COLOR" plain "$(on_terminal NO_COLOR=1 -- ioreg -b -d 1)"
row "a terminal under an empty NO_COLOR" bold "$(on_terminal NO_COLOR= -- ioreg -b -d 1)"
row "a terminal with --color=never" plain "$(on_terminal -- --color=never ioreg -b -d 1)"
row "a terminal under NO_COLOR with --color=always" bold "$(on_terminal NO_COLOR=1 -- --color=always ioreg -b -d 1)"
row "a pipe" plain "$(in_pipe "$tarvex" --snapshot "$snapshot" ioreg -b -d 1)"
row "a pipe with --color=always" bold "$(in_pipe "$tarvex" --snapshot "$snapshot" --color=always ioreg -b -d 1)"

status=0
"$tarvex" --color=sometimes --version >/dev/null 2>&1 || status=$?
[ "$status" = 2 ] || { echo "FAIL: --color=sometimes ended with status $status, not 2" >&2; failures=$((failures + 1)); }

[ "$failures" = 0 ] || exit 1
echo "color: ok"
