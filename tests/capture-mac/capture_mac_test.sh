#!/bin/sh
# SPDX-License-Identifier: MIT
# The capture script on an invented Mac (fake ioreg, sysctl, vm_stat and defaults first on PATH):
# it writes the seven snapshot files (the model and machine names in sysctl.txt although sysctl -a
# leaves them out), refuses to overwrite an existing folder, and with --mask leaves neither the
# serial number nor the UUID anywhere, also not inside base64 or hexadecimal data.
set -eu
here=$(cd "$(dirname "$0")" && pwd)
script=$1
scratch=$(mktemp -d)
trap 'rm -rf "$scratch"' EXIT
PATH=$here/fake-mac:$PATH
export PATH
fail() { echo "FAIL: $*" >&2; exit 1; }

"$script" "$scratch/plain" >/dev/null
for f in ioreg.plist devicetree.plist ioreg.txt devicetree.txt sysctl.txt vm_stat.txt AppleLanguages.txt; do
  [ -s "$scratch/plain/$f" ] || fail "$f missing or empty"
done
grep -q C0FAKE123456 "$scratch/plain/ioreg.plist" || fail "unmasked capture lost the serial"
grep -q 'IORegistryEntry:IOService:IOPlatformExpertDevice' "$scratch/plain/ioreg.txt" || fail "class chains missing"
grep -qx 'hw.model: MacBookPro11,1' "$scratch/plain/sysctl.txt" || fail "hw.model missing from sysctl.txt"
grep -qx 'hw.machine: x86_64' "$scratch/plain/sysctl.txt" || fail "hw.machine missing from sysctl.txt"
grep -qx 'hw.memsize: 17179869184' "$scratch/plain/sysctl.txt" || fail "sysctl -a listing missing"

if "$script" "$scratch/plain" 2>/dev/null; then fail "overwrote an existing folder"; fi
[ "$(ls "$scratch" | wc -l)" -eq 1 ] || fail "a refused capture left files behind"

"$script" --mask "$scratch/masked" >/dev/null
if grep -riq -e C0FAKE123456 -e 12345678-9abc-def0 "$scratch/masked"; then fail "serial or UUID left after --mask"; fi
grep -q XXXXXXXXXXXX "$scratch/masked/ioreg.plist" || fail "masked serial missing"
grep -q '00000000-0000-0000-0000-000000000000' "$scratch/masked/sysctl.txt" || fail "masked UUID missing"
data=$(sed -n 's/.*<data>\(.*\)<\/data>.*/\1/p' "$scratch/masked/ioreg.plist")
[ "$(printf '%s' "$data" | base64 -d | tr -d '\0')" = XXXXXXXXXXXX ] || fail "serial inside base64 data not masked: $data"
# "X" is 0x58: twelve of them, then the two zero bytes the data held.
grep -q '"serial-number" = <5858585858585858585858580000>' "$scratch/masked/ioreg.txt" ||
  fail "serial inside hexadecimal data not masked"
echo ok
