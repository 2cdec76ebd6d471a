#!/bin/sh
# Installs the Debian packages that building and testing vardel need, when they are missing:
# a C++ compiler, CMake, libpng and GoogleTest.
set -eu
need=""
command -v cmake >/dev/null 2>&1 || need="$need cmake"
command -v g++ >/dev/null 2>&1 || need="$need g++"
[ -f /usr/include/gtest/gtest.h ] || need="$need libgtest-dev"
[ -f /usr/include/png.h ] || pkg-config --exists libpng 2>/dev/null || need="$need libpng-dev"
[ -n "$need" ] || exit 0
echo "installing:$need"
if [ "$(id -u)" = 0 ]; then
    apt-get update -qq && apt-get install -y -qq $need
else
    sudo apt-get update -qq && sudo apt-get install -y -qq $need
fi
