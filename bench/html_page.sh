#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# The registry page of `tarvex html` on the largest real Mac beside the project (the MacBookPro15,1
# registry explorer file, 11.8 MB) or on SNAPSHOT: how long the tool takes to write the page
# (hyperfine), then how long Chromium takes to open it and to answer a search (html_page_open.js).
#   bench/html_page.sh [BUILD_DIR] [SNAPSHOT]
set -euo pipefail
cd "$(dirname "$0")/.."
dir=${1:-build}
snapshot=${2:-"../shared/real-macs/MacBookPro15,1/MacBook Pro 15,1 Coffee Lake.ioreg"}
[ -e "$snapshot" ] || { echo "bench/html_page.sh: $snapshot is absent" >&2; exit 1; }
cmake --build "$dir" -j3 --target tarvex_cli >/dev/null
tests/html/install.sh "$dir/tests/html/npm" >/dev/null
tarvex=$(readlink -f "$dir/tools/tarvex/tarvex")
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

hyperfine -N --warmup 2 --runs 10 --command-name "tarvex html" \
  "$tarvex --snapshot '$snapshot' html -o $work/page.html"
echo "page: $(stat -c %s "$work/page.html") bytes"
NODE_PATH="$dir/tests/html/npm/node_modules" node bench/html_page_open.js "$work/page.html" "AAPL,ig-platform-id" 5
