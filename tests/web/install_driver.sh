#!/bin/sh
# The page test's setup: playwright-core, as package-lock.json pins it, installed into DEST by npm
# (it drives the system's Chromium and downloads no browser). Done again only when the lock changes.
# Usage: install_driver.sh DEST
set -eu
here=$(cd "$(dirname "$0")" && pwd)
dest=$1
if ! command -v npm >/dev/null 2>&1; then
    echo "no npm: cannot install playwright-core for the page test (scripts/setup.sh --web)"
    exit 0
fi
mkdir -p "$dest"
if cmp -s "$here/package-lock.json" "$dest/package-lock.json" && [ -d "$dest/node_modules/playwright-core" ]; then
    exit 0
fi
cp "$here/package.json" "$here/package-lock.json" "$dest/"
cd "$dest"
npm ci --no-audit --no-fund --loglevel=error
