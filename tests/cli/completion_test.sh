#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# The bash completion of tarvex: what it offers after each kind of word, the PCI slots of a
# snapshot or a Linux tree after `pci -s`, and the same commands that `tarvex --help` lists.
#   completion_test.sh TOOL COMPLETION_SCRIPT SNAPSHOT_FOLDER LINUX_TREE
set -uo pipefail
tool=$1 script=$2 snapshot=$3 linux_root=$4
# shellcheck source=/dev/null
source "$script"
failed=0

offers() { # expected words, then the command line's words (the last one is being completed)
  local expected=$1
  shift
  COMP_WORDS=("$tool" "$@")
  COMP_CWORD=$#
  COMPREPLY=()
  _tarvex
  local actual="${COMPREPLY[*]}"
  if [ "$actual" != "$expected" ]; then
    echo "after '$*': offered '$actual', expected '$expected'" >&2
    failed=1
  fi
}

offers "platform pci" p
offers "--tree" pci --t
offers "build decode path" efi ""
offers "--plist" efi decode --p
offers "IODeviceTree" ioreg --plane IOD
offers "IODeviceTree" ioreg -p IOD
offers "--json" --snapshot "$snapshot" --j
offers "00:01.0 00:19.0 02:00.0 02:01.0" --snapshot "$snapshot" pci -s ""
offers "-v" pci -n -v
offers "-v" pci -k -v
# A Linux tree's slots, never this machine's.
offers "00:00.0 00:01.1 00:03.0 01:00.0 01:00.1 40:00.0" --root "$linux_root" pci -s ""
# After --snapshot: folders and the registry explorer's .ioreg files, no other file.
folder=$(mktemp -d)
trap 'rm -rf "$folder"' EXIT
mkdir "$folder/dumps"
touch "$folder/saved.ioreg" "$folder/notes.txt"
offers "$folder/dumps $folder/saved.ioreg" --snapshot "$folder/"
offers "$folder/dumps" --root "$folder/"

listed=$("$tool" --help | sed -n '/^Subcommands:/,/^$/p' | awk 'NR > 1 && NF { print $1 }' | sort | tr '\n' ' ')
offers_all=$(COMP_WORDS=("$tool" ""); COMP_CWORD=1; _tarvex; printf '%s\n' "${COMPREPLY[@]}" | grep -v '^-' | sort | tr '\n' ' ')
if [ "$listed" != "$offers_all" ]; then
  echo "tarvex --help lists '$listed', the completion offers '$offers_all'" >&2
  failed=1
fi
[ "$failed" = 0 ] && echo "completion: ok"
exit "$failed"
