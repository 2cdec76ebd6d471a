#!/bin/sh
# Installs the Debian packages that building and testing vardel need, when they are missing.
#
#   scripts/setup.sh             the converter and its tests: a C++ compiler, CMake, libpng,
#                                GoogleTest, and the headers of toml++, nlohmann's JSON and
#                                xxHash for vardel build
#   scripts/setup.sh --gba       also the example GBA program and its test on the emulator: the
#                                ARM compiler and binutils, mGBA's library, OpenSSL's libcrypto
#   scripts/setup.sh --consoles  also the other consoles' tests: libretro.h, the cores of the
#                                SNES, Game Boy Color, PC Engine, WonderSwan and Nintendo DS,
#                                mednafen for the Mega Drive, and the assemblers and compilers of
#                                their programs (cc65, sdcc, nasm, the 68000 binutils)
#   scripts/setup.sh --web       also the web page: emscripten, dpkg-dev (which unpacks Debian's
#                                sources of zlib and libpng for it), and for its test Chromium
#                                and npm
#   scripts/setup.sh --tools     also what CI checks with: clang, clang-format, and groff for
#                                the manual page's test
#
# As root it runs apt-get; otherwise sudo when there is one. Without either it prints the one
# command to run as root and fails.
set -eu
gba=0
consoles=0
web=0
tools=0
for arg in "$@"; do
    case "$arg" in
    --gba) gba=1 ;;
    --consoles) consoles=1 ;;
    --web) web=1 ;;
    --tools) tools=1 ;;
    *)
        echo "scripts/setup.sh: unknown option $arg (use --gba, --consoles, --web, --tools)" >&2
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
[ -f /usr/include/toml++/toml.h ] || need="$need libtomlplusplus-dev"
[ -f /usr/include/nlohmann/json.hpp ] || need="$need nlohmann-json3-dev"
[ -f /usr/include/xxhash.h ] || need="$need libxxhash-dev"
if [ "$gba" = 1 ] || [ "$consoles" = 1 ]; then
    command -v arm-none-eabi-gcc >/dev/null 2>&1 || need="$need gcc-arm-none-eabi"
    command -v arm-none-eabi-objcopy >/dev/null 2>&1 || need="$need binutils-arm-none-eabi"
fi
if [ "$gba" = 1 ]; then
    [ -f /usr/include/mgba/flags.h ] || need="$need libmgba-dev"
    # The frames pinned for grit's conversions are SHA-256 hashes, taken with libcrypto.
    [ -f /usr/include/openssl/evp.h ] || need="$need libssl-dev"
fi
if [ "$consoles" = 1 ]; then
    cores=/usr/lib/x86_64-linux-gnu/libretro
    [ -f /usr/include/libretro-common/libretro.h ] || need="$need retroarch-dev"
    [ -f $cores/bsnes_mercury_accuracy_libretro.so ] || need="$need libretro-bsnes-mercury-accuracy"
    [ -f $cores/gambatte_libretro.so ] || need="$need libretro-gambatte"
    [ -f $cores/mednafen_pce_fast_libretro.so ] || need="$need libretro-beetle-pce-fast"
    [ -f $cores/mednafen_wswan_libretro.so ] || need="$need libretro-beetle-wswan"
    ls /usr/lib/*/libretro/desmume_libretro.so >/dev/null 2>&1 || need="$need libretro-desmume"
    command -v mednafen >/dev/null 2>&1 || [ -x /usr/games/mednafen ] || need="$need mednafen"
    command -v m68k-linux-gnu-as >/dev/null 2>&1 || need="$need binutils-m68k-linux-gnu"
    command -v ca65 >/dev/null 2>&1 || need="$need cc65"
    command -v sdasgb >/dev/null 2>&1 || need="$need sdcc"
    command -v nasm >/dev/null 2>&1 || need="$need nasm"
fi
if [ "$web" = 1 ]; then
    command -v emcc >/dev/null 2>&1 || need="$need emscripten"
    command -v dpkg-source >/dev/null 2>&1 || need="$need dpkg-dev"
    command -v chromium >/dev/null 2>&1 || need="$need chromium"
    command -v npm >/dev/null 2>&1 || need="$need npm"
fi
if [ "$tools" = 1 ]; then
    command -v clang++ >/dev/null 2>&1 || need="$need clang"
    command -v clang-format >/dev/null 2>&1 || need="$need clang-format"
    command -v groff >/dev/null 2>&1 || need="$need groff-base"
fi
[ -n "$need" ] || exit 0

if [ "$(id -u)" = 0 ]; then
    echo "installing:$need"
    apt-get update -qq && apt-get install -y -qq $need
elif command -v sudo >/dev/null 2>&1; then
    echo "installing with sudo:$need"
    sudo apt-get update -qq && sudo apt-get install -y -qq $need
else
    echo "scripts/setup.sh: missing:$need" >&2
    echo "scripts/setup.sh: not root and no sudo here; as root, run:" >&2
    echo "    apt-get update && apt-get install -y$need" >&2
    exit 1
fi
