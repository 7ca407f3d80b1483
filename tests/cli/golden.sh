#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# Runs the tarvex tool and compares its standard output, standard error and exit status with a
# golden file. With TARVEX_UPDATE_GOLDEN=1 in the environment it rewrites the file instead.
#
# The tool runs where nothing of this machine or day shows: the C locale, UTC, and the library's
# clock fixed at 2027-01-04T00:00:00Z (TARVEX_TEST_NOW, read by the golden tests' build of the
# tool). A file NAME.env beside golden NAME.txt adds or overrides variables, one NAME=VALUE a line
# taken as it stands (no quoting, `;` is no separator; `#` starts a comment line).
# TARVEX_GOLDEN_FILTER, when set there, is a sed -E script applied to the output first, for what
# no fixed setting holds still.
#   golden.sh TOOL GOLDEN_FILE EXPECTED_STATUS ARGS...
set -uo pipefail
tool=$1 golden=$2 expected_status=$3
shift 3

export LANG=C LC_ALL=C TZ=UTC0 TARVEX_TEST_NOW=1799020800
unset TARVEX_GOLDEN_FILTER
settings=${golden%.txt}.env
if [ -f "$settings" ]; then
  while IFS= read -r line || [ -n "$line" ]; do
    case $line in '' | '#'*) continue ;; esac
    if [[ ! $line =~ ^[A-Za-z_][A-Za-z0-9_]*= ]]; then
      echo "$settings: not a NAME=VALUE line: $line" >&2
      exit 1
    fi
    export "${line%%=*}=${line#*=}"
  done <"$settings"
fi

actual=$("$tool" "$@" 2>&1; echo "exit status $?")
if [ -n "${TARVEX_GOLDEN_FILTER:-}" ]; then actual=$(printf '%s\n' "$actual" | sed -E "$TARVEX_GOLDEN_FILTER"); fi
if [ "${TARVEX_UPDATE_GOLDEN:-}" = 1 ]; then
  printf '%s\n' "$actual" >"$golden"
  echo "rewrote $golden"
  exit 0
fi
if ! diff -u "$golden" <(printf '%s\n' "$actual"); then
  echo "output differs from $golden (TARVEX_UPDATE_GOLDEN=1 rewrites it)" >&2
  exit 1
fi
case "$actual" in
  *"exit status $expected_status") ;;
  *) echo "expected exit status $expected_status" >&2; exit 1 ;;
esac
