#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# Installs the browser tests' npm packages into DIR (a build folder), as package-lock.json pins
# them, with no install scripts run; nothing to do when DIR holds that lock's packages already.
#   tests/html/install.sh DIR
set -euo pipefail
src=$(cd "$(dirname "$0")" && pwd)
dir=$1
mkdir -p "$dir"
if cmp -s "$src/package-lock.json" "$dir/package-lock.json" && [ -f "$dir/node_modules/puppeteer-core/package.json" ]; then
  exit 0
fi
if ! command -v npm >/dev/null; then
  echo "npm is not installed: the browser tests need it (scripts/setup installs Debian's npm)" >&2
  exit 1
fi
cp "$src/package.json" "$src/package-lock.json" "$dir/"
cd "$dir"
npm ci --no-audit --no-fund --ignore-scripts
