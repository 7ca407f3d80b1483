#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# The symbol check must fail on an exported symbol that no marked declaration owns: a copy of the
# headers with getCPUCount unmarked stands for a definition exporting what the headers do not promise.
#   planted_unmarked.sh CHECK SHARED_LIBRARY STATIC_LIBRARY INCLUDE_DIR
set -euo pipefail
check=$1 library=$2 static=$3 include=$4
copy=$(mktemp -d)
trap 'rm -rf "$copy"' EXIT
cp -r "$include/tarvex" "$copy/"
sed -i 's/^TARVEX_API bool getCPUCount(/bool getCPUCount(/' "$copy/tarvex/cpu_report.h"
grep -q '^bool getCPUCount(' "$copy/tarvex/cpu_report.h"
if output=$(perl "$check" "$library" "$static" "$copy"); then
  echo "the check passed a library that exports getCPUCount without a marked declaration" >&2
  exit 1
fi
grep -q 'getCPUCount(std::optional<tvx::Number>&' <<<"$output"
