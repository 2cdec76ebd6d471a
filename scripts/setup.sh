#!/bin/sh
# Installs the Debian packages that building and testing vardel need, when they are missing:
# a C++ compiler, CMake, libpng and GoogleTest; for the example GBA program and its test on the
# emulator, make, the ARM compiler and binutils, and mGBA's library. With --consoles, also what
# the other consoles' emulator tests need (tests/consoles).
set -eu
consoles=0
for arg in "$@"; do
    [ "$arg" = --consoles ] && consoles=1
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
if [ "$consoles" = 1 ]; then
    # The Nintendo DS and the Mega Drive: libretro.h for the libretro runner, desmume's core,
    # mednafen, the 68000 binutils.
    [ -f /usr/include/libretro-common/libretro.h ] || need="$need retroarch-dev"
    ls /usr/lib/*/libretro/desmume_libretro.so >/dev/null 2>&1 || need="$need libretro-desmume"
    command -v mednafen >/dev/null 2>&1 || [ -x /usr/games/mednafen ] || need="$need mednafen"
    command -v m68k-linux-gnu-as >/dev/null 2>&1 || need="$need binutils-m68k-linux-gnu"
fi
[ -n "$need" ] || exit 0
echo "installing:$need"
if [ "$(id -u)" = 0 ]; then
    apt-get update -qq && apt-get install -y -qq $need
else
    sudo apt-get update -qq && sudo apt-get install -y -qq $need
fi
