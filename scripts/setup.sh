#!/bin/sh
# Installs the Debian packages that building and testing vardel need, when they are missing.
#
#   scripts/setup.sh           the converter and its tests: a C++ compiler, CMake, libpng, GoogleTest
#   scripts/setup.sh --gba     also the example GBA program and its test on the emulator: make,
#                              the ARM compiler and binutils, mGBA's library
#   scripts/setup.sh --tools   also what CI checks with: clang, clang-format
#
# As root it runs apt-get; otherwise sudo when there is one. Without either it prints the one
# command to run as root and fails.
set -eu
gba=0
tools=0
for arg in "$@"; do
    case "$arg" in
    --gba) gba=1 ;;
    --tools) tools=1 ;;
    *)
        echo "scripts/setup.sh: unknown option $arg (use --gba, --tools)" >&2
        exit 2
        ;;
    esac
done

need=""
command -v cmake >/dev/null 2>&1 || need="$need cmake"
command -v g++ >/dev/null 2>&1 || need="$need g++"
command -v make >/dev/null 2>&1 || need="$need make"
[ -f /usr/include/gtest/gtest.h ] || need="$need libgtest-dev"
[ -f /usr/include/png.h ] || pkg-config --exists libpng 2>/dev/null || need="$need libpng-dev"
if [ "$gba" = 1 ]; then
    command -v arm-none-eabi-gcc >/dev/null 2>&1 || need="$need gcc-arm-none-eabi"
    command -v arm-none-eabi-objcopy >/dev/null 2>&1 || need="$need binutils-arm-none-eabi"
    [ -f /usr/include/mgba/flags.h ] || need="$need libmgba-dev"
fi
if [ "$tools" = 1 ]; then
    command -v clang++ >/dev/null 2>&1 || need="$need clang"
    command -v clang-format >/dev/null 2>&1 || need="$need clang-format"
fi
[ -n "$need" ] || exit 0

echo "installing:$need"
if [ "$(id -u)" = 0 ]; then
    apt-get update -qq && apt-get install -y -qq $need
elif command -v sudo >/dev/null 2>&1; then
    sudo apt-get update -qq && sudo apt-get install -y -qq $need
else
    echo "scripts/setup.sh: not root and no sudo here; as root, run:" >&2
    echo "    apt-get install -y$need" >&2
    exit 1
fi
