#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# --mask: no serial number, UUID or MAC address of the machine is left in any output, text or JSON,
# of any command (the registry's data bytes included), and each shows as its mask.
#   mask_test.sh TOOL SNAPSHOT_FOLDER
set -uo pipefail
tool=$1 snapshot=$2
failed=0
fail() { echo "FAIL: $*" >&2; failed=1; }

doc=$("$tool" --json --snapshot "$snapshot" 2>/dev/null)
field() { printf '%s\n' "$doc" | sed -n "/\"$1\": {/,/^  }/p" | sed -n "s/^ *\"$2\": \"\\(.*\\)\",*$/\\1/p" | head -1; }
serial=$(field platform serial) uuid=$(field platform uuid) battery=$(field battery serial) mac=$(field mac macAddress)
for value in "$serial" "$uuid" "$battery" "$mac"; do [ -n "$value" ] || fail "the fixture lacks an identity"; done
mac_colons=$(printf '%s' "$mac" | sed 's/../&:/g; s/:$//')

for args in "" "platform" "battery" "mac" "ioreg" "ioreg --plane IODeviceTree" "html"; do
  for json in "" "--json"; do
    # shellcheck disable=SC2086  # the arguments are words
    out=$("$tool" $json --mask --snapshot "$snapshot" $args 2>&1)
    for value in "$serial" "$uuid" "$battery" "$mac" "$mac_colons"; do
      if printf '%s' "$out" | grep -qiF -- "$value"; then fail "'$json $args' still shows $value"; fi
    done
    case "$args" in
      platform) printf '%s' "$out" | grep -q "00000000-0000-0000-0000-000000000000" || fail "'$json $args' shows no masked UUID" ;;
      mac) printf '%s' "$out" | grep -q "000000000000" || fail "'$json $args' shows no masked address" ;;
    esac
  done
done
# Without --mask everything stays.
"$tool" --snapshot "$snapshot" platform | grep -qF -- "$serial" || fail "without --mask the serial number is gone"
[ "$failed" = 0 ] && echo "mask: ok"
exit "$failed"
