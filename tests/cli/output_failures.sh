#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# The tool's output stage under inputs and outputs that go wrong: texts with bytes that are no
# UTF-8 still give a valid JSON document (each such byte as U+FFFD, exit status as usual), and
# output that cannot be written (a full device, a closed standard output) ends with "write error"
# on standard error and exit status 1.
#   output_failures.sh TOOL NON_UTF8_SNAPSHOT
set -uo pipefail
tool=$1 snapshot=$2
failures=0
fail() { echo "FAIL: $*" >&2; failures=$((failures + 1)); }
replacement=$(printf '\xef\xbf\xbd')

for command in platform ioreg ""; do
  out=$("$tool" --json --snapshot "$snapshot" $command 2>/dev/null)
  status=$?
  # The overview's status is its reports': this folder lacks the kernel dumps, so some fail.
  [ $status -eq 0 ] || { [ -z "$command" ] && [ $status -eq 1 ]; } || fail "--json $command: exit status $status"
  case "$out" in
    *"C02${replacement}X"*) ;;
    *) fail "--json $command: the serial number's bad byte is not U+FFFD" ;;
  esac
  if printf '%s' "$out" | LC_ALL=C grep -q $'[\xf8-\xff]'; then fail "--json $command: raw bytes that are no UTF-8"; fi
done

check_write_error() {  # description, the redirection applied to standard output, "closed" or "", the tool's arguments
  local what=$1 redirection=$2 closed=$3 err status
  shift 3
  err=$(eval "\"\$tool\" \"\$@\" $redirection" 2>&1 >/dev/null)
  status=$?
  # With standard output closed, 2>&1 >/dev/null would reopen it; read standard error by itself.
  [ -n "$closed" ] && err=$(eval "\"\$tool\" \"\$@\" $redirection" 2>&1)
  [ $status -eq 1 ] || fail "$what: exit status $status, not 1"
  case "$err" in
    *"tarvex: write error"*) ;;
    *) fail "$what: no 'write error' on standard error (got: $err)" ;;
  esac
}
check_write_error "full device" ">/dev/full" "" --snapshot "$snapshot" platform
check_write_error "closed standard output" ">&-" closed --snapshot "$snapshot" platform

# A registry tree far larger than the output's buffer is written as it is made, so its write fails
# midway: that is a write error too, in text and JSON, for the whole tree and for selections.
big=$(mktemp -d)
trap 'rm -rf "$big"' EXIT
awk 'BEGIN {
  print "+-o Root  <class IORegistryEntry, id 0x100000100, retain 10>\n  {\n  }\n  "
  for (i = 0; i < 3000; i++) {
    printf "  +-o E%d  <class IOService, id 0x1%08x, registered, matched, active, busy 0 (0 ms), retain 5>\n", i, 4096 + i
    print "  |   {\n  |     \"A\" = 1\n  |   }\n  |   "
  }
}' >"$big/ioreg.txt"
for command in "ioreg" "--json ioreg" "ioreg -r -n Root" "--json ioreg -c IOService"; do
  # shellcheck disable=SC2086 # the command's words are meant to split
  check_write_error "full device midway, $command" ">/dev/full" "" --snapshot "$big" $command
done

[ $failures -eq 0 ] && echo "output failures: ok"
[ $failures -eq 0 ]
