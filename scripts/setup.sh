#!/bin/sh
# Installs the Debian packages that building and testing vardel need, when they are missing:
# a C++ compiler, CMake, libpng and GoogleTest; for the example GBA program and its test on the
# emulator, make, the ARM compiler and binutils, and mGBA's library. With --consoles, also what
# the other consoles' tests need: libretro.h, the SNES, Game Boy Color, PC Engine and WonderSwan
# cores, and the assemblers of their programs (cc65, sdcc, nasm).
set -eu
consoles=0
for arg in "$@"; do
    case "$arg" in
    --consoles) consoles=1 ;;
    *) echo "usage: $0 [--consoles]" >&2; exit 2 ;;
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
if [ "$consoles" = 1 ]; then
    cores=/usr/lib/x86_64-linux-gnu/libretro
    [ -f /usr/include/libretro-common/libretro.h ] || need="$need retroarch-dev"
    [ -f $cores/bsnes_mercury_accuracy_libretro.so ] || need="$need libretro-bsnes-mercury-accuracy"
    [ -f $cores/gambatte_libretro.so ] || need="$need libretro-gambatte"
    [ -f $cores/mednafen_pce_fast_libretro.so ] || need="$need libretro-beetle-pce-fast"
    [ -f $cores/mednafen_wswan_libretro.so ] || need="$need libretro-beetle-wswan"
    command -v ca65 >/dev/null 2>&1 || need="$need cc65"
    command -v sdasgb >/dev/null 2>&1 || need="$need sdcc"
    command -v nasm >/dev/null 2>&1 || need="$need nasm"
fi
[ -n "$need" ] || exit 0
echo "installing:$need"
if [ "$(id -u)" = 0 ]; then
    apt-get update -qq && apt-get install -y -qq $need
else
    sudo apt-get update -qq && sudo apt-get install -y -qq $need
fi
