#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# `tarvex html`: -o FILE holds what standard output would, and standard output stays empty; a file
# that cannot be written is exit status 1 with a message; the data block holds no "<" at all, so
# that no registry text can end it ("</script>") or open a comment in it.
#   html_output_test.sh TOOL SNAPSHOT_FOLDER
set -uo pipefail
tool=$1 snapshot=$2
failed=0
fail() { echo "FAIL: $*" >&2; failed=1; }
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

"$tool" --snapshot "$snapshot" html >"$work/stdout.html" || fail "html to standard output: status $?"
out=$("$tool" --snapshot "$snapshot" html -o "$work/page.html") || fail "html -o: status $?"
[ -z "$out" ] || fail "html -o printed to standard output"
cmp -s "$work/page.html" "$work/stdout.html" || fail "the page of -o differs from the page on standard output"
head -c 15 "$work/page.html" | grep -q '^<!DOCTYPE html>' || fail "the page does not begin with its doctype"

"$tool" --snapshot "$snapshot" html -o "$work/no/such/folder/page.html" 2>"$work/err"
status=$?
[ $status -eq 1 ] || fail "an unwritable -o FILE: status $status, not 1"
grep -q "cannot write" "$work/err" || fail "an unwritable -o FILE says nothing"

data=$(sed -n 's/.*<script type="application\/json" id="tarvex-data">\(.*\)<\/script>$/\1/p' "$work/page.html")
[ -n "$data" ] || fail "no data block on one line"
case $data in *"<"*) fail "the data block holds a '<'" ;; esac
case $data in *'\u003c'*) ;; *) fail "the fixture's '<' are not in the data as \\u003c" ;; esac
[ $failed -eq 0 ] && echo "html output: ok"
exit $failed
