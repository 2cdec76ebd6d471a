#!/bin/sh
# Unpacks Debian's sources of zlib and libpng into DEST/zlib and DEST/libpng, for the WebAssembly
# build of the page: the libraries that the command line links, compiled by emcc, so that the page
# reads a PNG file exactly as the program does. The sources come through apt-get from the deb-src
# twins of this machine's own package sources, with apt's lists kept under DEST, so nothing of the
# system's configuration changes and no superuser is needed.
# Usage: scripts/get_web_libraries.sh DEST
set -eu
[ $# = 1 ] || { echo "usage: $0 DEST" >&2; exit 2; }
dest=$(mkdir -p "$1" && cd "$1" && pwd)
[ -f "$dest/zlib/inflate.c" ] && [ -f "$dest/libpng/png.c" ] && exit 0
command -v dpkg-source >/dev/null 2>&1 || { echo "no dpkg-source: install dpkg-dev (scripts/setup.sh --web)" >&2; exit 1; }
work=$dest/apt
rm -rf "$work" "$dest"/*.orig.tar.*
mkdir -p "$work/lists/partial" "$work/cache/archives/partial" "$work/parts"
: > "$work/sources.list"
for f in /etc/apt/sources.list /etc/apt/sources.list.d/*.list; do
    [ -f "$f" ] && sed -n 's/^deb \(.*\)$/deb-src \1/p' "$f" >> "$work/sources.list"
done
for f in /etc/apt/sources.list.d/*.sources; do
    [ -f "$f" ] && sed 's/^Types:.*$/Types: deb-src/' "$f" > "$work/parts/$(basename "$f")"
done
apt() {
    apt-get -qq -o APT::Sandbox::User="$(id -un)" -o Dir::Etc::SourceList="$work/sources.list" -o Dir::Etc::SourceParts="$work/parts" \
        -o Dir::State::Lists="$work/lists" -o Dir::Cache="$work/cache" "$@"
}
apt update
(cd "$work" && apt source --download-only zlib libpng1.6)
rm -rf "$dest/zlib" "$dest/libpng"
# apt has checked every file against the signed index, so dpkg-source need not look for the
# uploaders' keys, which the machine may not have.
(cd "$work" && dpkg-source --no-check -x "$(ls zlib_*.dsc | tail -n 1)" "$dest/zlib" >/dev/null &&
    dpkg-source --no-check -x "$(ls libpng1.6_*.dsc | tail -n 1)" "$dest/libpng" >/dev/null)
rm -rf "$work" "$dest"/*.orig.tar.*
