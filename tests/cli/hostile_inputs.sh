#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# The tool over inputs a user should not have given it: a snapshot folder that cannot be listed
# ends with exit status 2 (as the help promises), a link out of the folder is refused without
# showing what it leads to, control bytes in registry texts, file lines and messages reach the
# terminal escaped (\x1b), never raw, the files of `efi build` and `efi decode` are read only
# when regular and at most 16 MB (a FIFO would block, /dev/zero never ends), as is the database of
# `pci -i` (at most 64 MB), and a plist nested too deep for the plist reader is refused, not read.
# Dumps shaped to cost far more than their size: a chain of entries past the depth limit and a
# class chain past the class chain limit are refused with exit status 2 naming the limit; a chain
# within the limit is written as `ioreg -a` and read back; `ioreg -r` over a chain whose every
# entry matches would write each entry once per entry above it, and is refused naming the output
# budget.
#   hostile_inputs.sh TOOL
set -uo pipefail
tool=$1
failures=0
fail() { echo "FAIL: $*" >&2; failures=$((failures + 1)); }
work=$(mktemp -d)
trap 'chmod -R u+rwx "$work"; rm -rf "$work"' EXIT
chmod 755 "$work"
esc=$(printf '\033')

# Root lists every folder whatever its mode, so the unreadable folder is tried as another user.
as_user=()
if [ "$(id -u)" -eq 0 ]; then as_user=(setpriv --reuid=65534 --regid=65534 --clear-groups); fi
mkdir "$work/closed"
printf 'hw.model: MacBookPro11,1\n' >"$work/closed/sysctl.txt"
chmod 000 "$work/closed"
err=$("${as_user[@]}" "$tool" --snapshot "$work/closed" machine 2>&1 >/dev/null)
status=$?
[ $status -eq 2 ] || fail "unreadable folder: exit status $status, not 2"
case "$err" in *"cannot read snapshot folder $work/closed"*) ;; *) fail "unreadable folder: message '$err'" ;; esac

# A --root tree whose sys folder cannot be listed would answer as a machine without parts.
mkdir -p "$work/closed-root/sys/devices"
chmod 000 "$work/closed-root/sys"
err=$("${as_user[@]}" "$tool" --root "$work/closed-root" cpu 2>&1 >/dev/null)
status=$?
[ $status -eq 2 ] || fail "unreadable --root tree: exit status $status, not 2"
case "$err" in *"sys cannot be listed"*) ;; *) fail "unreadable --root tree: message '$err'" ;; esac

mkdir "$work/outside" "$work/linked"
printf 'root:x:0:0:root:/root:/bin/bash\n' >"$work/outside/passwd"
ln -s "$work/outside/passwd" "$work/linked/ioreg.txt"
err=$("$tool" --snapshot "$work/linked" platform 2>&1 >/dev/null)
status=$?
[ $status -eq 2 ] || fail "link out of the folder: exit status $status, not 2"
case "$err" in *"root:x"*) fail "link out of the folder: the outside file shows: $err" ;; esac
case "$err" in *"leads out of the folder"*) ;; *) fail "link out of the folder: message '$err'" ;; esac

mkdir "$work/escapes"
cat >"$work/escapes/ioreg.txt" <<IOREG
+-o Root  <class IORegistryEntry, id 0x100000100>
  | {
  | }
  |
  +-o MacBookPro11,1  <class IOPlatformExpertDevice, id 0x100000110>
      {
        "IOPlatformSerialNumber" = "C02${esc}]0;owned${esc}\\\\X"
        "model" = <"MacBookPro11,1">
      }
IOREG
for command in platform ioreg; do
  out=$("$tool" --snapshot "$work/escapes" $command 2>&1)
  case "$out" in *"$esc"*) fail "$command: a raw escape byte reaches the terminal" ;; esac
  case "$out" in *'C02\x1b]0;owned\x1b'*) ;; *) fail "$command: the escape byte is not shown as \\x1b: $out" ;; esac
done
# A refused line of a dump is quoted in the message, escaped too.
mkdir "$work/bad-line"
printf 'not a tree\x1b[2J\n' >"$work/bad-line/ioreg.txt"
err=$("$tool" --snapshot "$work/bad-line" machine 2>&1 >/dev/null)
case "$err" in *"$esc"*) fail "message: a raw escape byte reaches the terminal" ;; esac
case "$err" in *'not a tree\x1b[2J'*) ;; *) fail "message: the refused line is not shown escaped: $err" ;; esac

# A decoded property name is shown escaped as well: "abc" of the worked example with ESC for the a.
out=$("$tool" efi decode 3b00000001000000010000002f0000000100000002010c00d041030a000000000101060000027fff04000c0000001b006200630000000500000001 2>&1)
case "$out" in *"$esc"*) fail "efi decode: a raw escape byte in a property name" ;; esac
case "$out" in *'\x1bbc  0x01 (8-bit)'*) ;; *) fail "efi decode: the name is not shown as \x1bbc: $out" ;; esac

mkfifo "$work/fifo"
truncate -s $((16 * 1024 * 1024 + 1)) "$work/huge.hex"
for input in "build /dev/zero:is not a regular file" "build $work/fifo:is not a regular file" \
  "decode $work/fifo:is not a regular file" "decode $work/huge.hex:larger than 16 MB, refused"; do
  args=${input%%:*} why=${input#*:}
  err=$(timeout 20 "$tool" efi $args 2>&1 >/dev/null)
  status=$?
  [ $status -eq 2 ] || fail "efi $args: exit status $status, not 2"
  case "$err" in *"cannot read ${args#* }: $why"*) ;; *) fail "efi $args: message '$err'" ;; esac
done

mkdir "$work/folder"
truncate -s $((64 * 1024 * 1024 + 1)) "$work/huge.ids"
for input in "/dev/zero:is not a regular file" "$work/fifo:is not a regular file" "$work/folder:is a folder" \
  "$work/huge.ids:larger than 64 MB, refused"; do
  file=${input%%:*} why=${input#*:}
  err=$(timeout 20 "$tool" pci -i "$file" 2>&1 >/dev/null)
  status=$?
  [ $status -eq 2 ] || fail "pci -i $file: exit status $status, not 2"
  case "$err" in *"-i: cannot read $file: $why"*) ;; *) fail "pci -i $file: message '$err'" ;; esac
done
err=$("$tool" efi build "$work/folder" 2>&1 >/dev/null)
case "$err" in *"cannot read $work/folder: is a folder"*) ;; *) fail "efi build of a folder: message '$err'" ;; esac

# 200,000 arrays deep: libplist would follow them by recursion until the stack runs out.
{
  printf '<plist><dict><key>PciRoot(0x0)</key>'
  head -c 200000 /dev/zero | sed 's/\x0/<array>/g'
  head -c 200000 /dev/zero | sed 's/\x0/<\/array>/g'
  printf '</dict></plist>'
} >"$work/deep.plist"
err=$("$tool" efi build --plist "$work/deep.plist" 2>&1 >/dev/null)
status=$?
[ $status -eq 2 ] || fail "efi build --plist of a deep plist: exit status $status, not 2"
case "$err" in *"deep.plist: offset "*": nested more than 1024 deep"*) ;; *) fail "deep plist: message '$err'" ;; esac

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

[ $failures -eq 0 ] && echo "hostile inputs: ok"
[ $failures -eq 0 ]
