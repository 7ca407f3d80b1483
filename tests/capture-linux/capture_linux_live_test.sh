#!/bin/sh
# SPDX-License-Identifier: MIT
# This machine, captured with the Linux capture script, reads through `tarvex --root` as the
# machine itself for every figure that holds still between two runs: the processor but its clock,
# the installed memory, the machine and platform identity, the PCI devices, the graphics adapters
# and the MAC address. The memory statistics, the CPU clock and a battery's charge move, and are
# not compared.
#   capture_linux_live_test.sh CAPTURE_SCRIPT TARVEX
set -eu
capture=$1 tarvex=$2
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

sh "$capture" "$work/live" || { echo "FAIL: capture of this machine failed" >&2; exit 1; }
# Each steady report as JSON, with the figures that move taken out, and its exit status.
steady() {
  for report in cpu ram machine platform pci gpu mac; do
    "$tarvex" --json "$@" "$report" 2>&1 || echo "$report: exit status $?"
  done | sed -E '/"(frequency|active|free|inactive|wired)": /d'
}
steady >"$work/live.expected"
steady --root "$work/live" >"$work/live.actual"
if ! diff -u "$work/live.expected" "$work/live.actual" >&2; then
  echo "FAIL: this machine's capture reads otherwise" >&2
  exit 1
fi
echo "capture-linux of this machine: ok"
