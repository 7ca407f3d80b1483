#!/bin/sh
# SPDX-License-Identifier: MIT
# The Linux capture script, round-tripped through `tarvex --root`:
# - every hand-made tree of tests/fixtures/linux, captured with --from, reads as the tree itself;
# - --mask leaves no serial number, UUID or MAC address of the tree in the capture, nor a MAC
#   address in the EUI-64 form of an IPv6 route;
# - a link of the tree that leads out of it is neither followed nor copied, and nothing is written
#   outside the capture;
# - --tar writes the same files as an archive; an existing folder or file is never overwritten.
#   capture_linux_test.sh CAPTURE_SCRIPT TARVEX FIXTURES_DIR
set -eu
capture=$1 tarvex=$2 fixtures=$3
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
failures=0
fail() { echo "FAIL: $*" >&2; failures=$((failures + 1)); }

# Every report as JSON, and the exit status, of the machine a --root option names.
reports() { "$tarvex" --json "$@" 2>&1 || echo "exit status $?"; }

for shape in "$fixtures"/*/; do
  shape=${shape%/}
  name=${shape##*/}
  sh "$capture" --from "$shape" "$work/$name" || { fail "$name: capture failed"; continue; }
  reports --root "$shape" >"$work/$name.expected"
  reports --root "$work/$name" >"$work/$name.actual"
  diff -u "$work/$name.expected" "$work/$name.actual" >&2 || fail "$name: the capture reads otherwise"
done

# The links of the tree stay links in the capture.
laptop='laptop-battery-intel-gpu'
[ -L "$work/$laptop/sys/class/pci_bus/0000:00" ] || fail "$laptop: sys/class/pci_bus/0000:00 is no link"
[ -L "$work/$laptop/sys/class/dmi/id" ] || [ ! -L "$fixtures/$laptop/sys/class/dmi/id" ] ||
  fail "$laptop: sys/class/dmi/id is no link"

# --mask: the laptop's serial number, UUID and MAC addresses are gone, the reports still made.
sh "$capture" --mask --from "$fixtures/$laptop" "$work/masked" || fail "masked capture failed"
serial=$(cat "$fixtures/$laptop/sys/devices/virtual/dmi/id/product_serial")
uuid=$(cat "$fixtures/$laptop/sys/devices/virtual/dmi/id/product_uuid")
for secret in "$serial" "$uuid" $(cat "$fixtures/$laptop"/sys/class/net/*/address | grep -v '^00:00:00:00:00:00$'); do
  if grep -rqiF -- "$secret" "$work/masked"; then fail "--mask left $secret in the capture"; fi
done
reports --root "$work/masked" | grep -q '"serial": "XXXXXXXXXXXX"' || fail "--mask: no masked serial in the report"

# A tree with an IPv6 route of an address made from a MAC address (02:fc:00:00:00:01), an
# interface and a cpuinfo that are links out of the tree, to a folder and a file of the host.
hostile="$work/hostile-tree"
cp -a "$fixtures/$laptop" "$hostile"
mkdir -p "$hostile/proc/net" "$work/host"
printf 'fe8000000000000000fc00fffe000001 80 00000000000000000000000000000000 00 00000000000000000000000000000000 00000000 00000001 00000000 80200001 eth0\n' \
  >"$hostile/proc/net/ipv6_route"
printf '02:aa:bb:cc:dd:ee\n' >"$work/host/address"
printf 'host secret\n' >"$work/host/secret"
ln -s "$work/host" "$hostile/sys/class/net/evil"
rm -f "$hostile/proc/cpuinfo"
ln -s "$work/host/secret" "$hostile/proc/cpuinfo"
sh "$capture" --mask --from "$hostile" "$work/hostile-capture" || fail "capture of the hostile tree failed"
[ "$(cat "$work/host/address")" = "02:aa:bb:cc:dd:ee" ] || fail "--mask wrote into a folder outside the capture"
if grep -rqF "host secret" "$work/hostile-capture"; then fail "a file outside the tree landed in the capture"; fi
if [ -e "$work/hostile-capture/sys/class/net/evil" ] || [ -L "$work/hostile-capture/sys/class/net/evil" ]; then
  fail "a link out of the tree was copied"
fi
if grep -qi "00fc00fffe000001" "$work/hostile-capture/proc/net/ipv6_route"; then fail "--mask left a MAC address in EUI-64 form"; fi
grep -q "^fe80000000000000000000fffe000000 80 " "$work/hostile-capture/proc/net/ipv6_route" ||
  fail "--mask did not keep the route's shape: $(cat "$work/hostile-capture/proc/net/ipv6_route")"

# --tar: the same files, in an archive.
sh "$capture" --tar --from "$fixtures/$laptop" "$work/laptop.tar.gz" || fail "--tar failed"
mkdir "$work/unpacked"
tar -xzf "$work/laptop.tar.gz" -C "$work/unpacked"
# Each entry with its kind, link target and contents; links are not followed (sysfs links loop).
listing() { (cd "$1" && find . -printf '%y %p %l\n' | sort && find . -type f -exec md5sum {} + | sort); }
[ "$(listing "$work/$laptop")" = "$(listing "$work/unpacked")" ] || fail "--tar: the archive holds other files"

# Nothing is overwritten; a folder without a Linux tree and a bad option are refused.
if sh "$capture" --from "$fixtures/$laptop" "$work/$laptop" 2>"$work/err"; then fail "an existing folder was overwritten"; fi
grep -q "already exists" "$work/err" || fail "no reason given for an existing folder"
if sh "$capture" --from "$work/unpacked/sys/class" "$work/none" 2>/dev/null; then fail "a folder without a tree was captured"; fi
[ ! -e "$work/none" ] || fail "a refused capture left a folder"
status=0
sh "$capture" --fast "$work/x" 2>/dev/null || status=$?
[ "$status" = 2 ] || fail "a bad option ended with status $status, not 2"
for left in "$work"/.capture-linux*; do
  if [ -e "$left" ]; then fail "a scratch folder was left behind: $left"; fi
done

[ "$failures" = 0 ] || exit 1
echo "capture-linux round trips: ok"
