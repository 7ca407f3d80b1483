#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# Runs the tarvex tool in the C locale and compares its standard output and exit status with a
# golden file. With TARVEX_UPDATE_GOLDEN=1 in the environment it rewrites the file instead.
# TARVEX_GOLDEN_FILTER, when set, is a sed -E script applied to the output first, to blank out
# what changes from run to run (a battery's age in days).
#   golden.sh TOOL GOLDEN_FILE EXPECTED_STATUS ARGS...
set -uo pipefail
tool=$1 golden=$2 expected_status=$3
shift 3
actual=$(LANG=C LC_ALL=C "$tool" "$@" 2>&1; echo "exit status $?")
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
