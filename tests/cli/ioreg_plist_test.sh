#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# `tarvex ioreg -a` writes the tree as the XML plist of `ioreg -a`: plistutil reads it, and a
# snapshot folder of the two planes' plists reads back to the same trees (the classes' places in
# the class hierarchy aside, which `ioreg -a` does not write either). With -r, -c and -d the plist
# holds the selected subtrees, which read back too. A registry with an entry under two parents and
# texts XML cannot carry (bytes that are no UTF-8, control bytes) gives a plist that xmllint and
# Python's plistlib accept, holding the entry below each parent, which reads back as many entry
# lines as the registry's own text.
#   ioreg_plist_test.sh TOOL SNAPSHOT_FOLDER SHARED_ENTRY_RAW_BYTES_FOLDER
set -uo pipefail
tool=$1 snapshot=$2 shared=$3
failed=0
fail() { echo "FAIL: $*" >&2; failed=1; }
folder=$(mktemp -d)
trap 'rm -rf "$folder"' EXIT
withoutSuperclasses() { sed -E 's/<class ([^,]*:)?([^:,]*),/<class \2,/'; }

"$tool" --snapshot "$snapshot" ioreg -a >"$folder/ioreg.plist" || fail "ioreg -a failed"
"$tool" --snapshot "$snapshot" ioreg -a --plane IODeviceTree >"$folder/devicetree.plist" || fail "ioreg -a --plane failed"
if command -v plistutil >/dev/null; then
  plistutil -i "$folder/ioreg.plist" -o "$folder/ioreg.bin" || fail "plistutil cannot read the plist"
fi
for plane in IOService IODeviceTree; do
  if ! diff <("$tool" --snapshot "$snapshot" ioreg --plane $plane | withoutSuperclasses) \
    <("$tool" --snapshot "$folder" ioreg --plane $plane); then
    fail "the $plane plane does not read back the same"
  fi
done

mkdir "$folder/selected"
"$tool" --snapshot "$snapshot" ioreg -a -r -c IOPCIDevice -d 2 >"$folder/selected/ioreg.plist"
if ! diff <("$tool" --snapshot "$snapshot" ioreg -r -c IOPCIDevice -d 2 | withoutSuperclasses) \
  <("$tool" --snapshot "$folder/selected" ioreg -r -c IOPCIDevice); then
  fail "the selected subtrees do not read back the same"
fi
mkdir "$folder/shared"
"$tool" --snapshot "$shared" ioreg -a >"$folder/shared/ioreg.plist" || fail "ioreg -a of the shared entry failed"
xmllint --noout "$folder/shared/ioreg.plist" || fail "xmllint refuses the plist"
python3 -c 'import plistlib, sys; plistlib.load(open(sys.argv[1], "rb"))' "$folder/shared/ioreg.plist" ||
  fail "plistlib refuses the plist"
entries() { grep -c -- '+-o '; }
if [ "$("$tool" --snapshot "$folder/shared" ioreg | entries)" != "$(entries <"$shared/ioreg.txt")" ]; then
  fail "the entry below two parents does not read back at each printing"
fi
[ "$failed" = 0 ] && echo "ioreg plist: ok"
exit "$failed"
