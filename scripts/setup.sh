#!/bin/sh
# Installs the Debian packages that building and testing vardel need, when they are missing:
# a C++ compiler, CMake, libpng and GoogleTest; for the example GBA program and its test on the
# emulator, make, the ARM compiler and binutils, and mGBA's library. With --web also what the web
# page needs: emscripten, dpkg-dev (which unpacks Debian's sources of zlib and libpng for it),
# and for its test Chromium and npm.
# Usage: scripts/setup.sh [--web]
set -eu
web=0
for arg in "$@"; do
    case "$arg" in
    --web) web=1 ;;
    *) echo "usage: $0 [--web]" >&2; exit 2 ;;
    esac
done
need=""
command -v cmake >/dev/null 2>&1 || need="$need cmake"
command -v g++ >/dev/null 2>&1 || need="$need g++"
[ -f /usr/include/gtest/gtest.h ] || need="$need libgtest-dev"
[ -f /usr/include/png.h ] || pkg-config --exists libpng 2>/dev/null || need="$need libpng-dev"
command -v make >/dev/null 2>&1 || need="$need make"
command -v arm-none-eabi-gcc >/dev/null 2>&1 || need="$need gcc-arm-none-eabi"
command -v arm-none-eabi-objcopy >/dev/null 2>&1 || need="$need binutils-arm-none-eabi"
[ -f /usr/include/mgba/flags.h ] || need="$need libmgba-dev"
if [ "$web" = 1 ]; then
    command -v emcc >/dev/null 2>&1 || need="$need emscripten"
    command -v dpkg-source >/dev/null 2>&1 || need="$need dpkg-dev"
    command -v chromium >/dev/null 2>&1 || need="$need chromium"
    command -v npm >/dev/null 2>&1 || need="$need npm"
fi
[ -n "$need" ] || exit 0
echo "installing:$need"
if [ "$(id -u)" = 0 ]; then
    apt-get update -qq && apt-get install -y -qq $need
else
    sudo apt-get update -qq && sudo apt-get install -y -qq $need
fi
