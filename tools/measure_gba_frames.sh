#!/bin/sh
# What the GBA shows, measured on the frame: each screen-sized picture converted in the quality
# report's modes, with and without --refine, built into the example GBA program, run on mGBA, and
# the frame's PSNR against the picture printed as a table (the benchmark's quality report gives
# the same figures). Usage, from the top folder after a build:
#   tools/measure_gba_frames.sh [BUILD_DIR]
set -eu
build="$(cd "${1:-build}" && pwd)"
work="$(mktemp -d)"
trap 'rm -rf "$work"' EXIT
pictures="screen24 pixelart8 screen8"
modes="16_0 1_256 4_16 8_16"
{
    printf 'ROMS :='
    for p in $pictures; do for m in $modes; do printf ' %s_%s %s_%s_refined' "$p" "$m" "$p" "$m"; done; done
    echo
    for p in $pictures; do
        for m in $modes; do
            mode="$(echo "$m" | tr _ ' ')"
            for r in "" _refined; do
                echo "${p}_${m}${r}_PICTURE := $PWD/tests/images/$p.bmp"
                echo "${p}_${m}${r}_OPTIONS := -r ${r:+--refine} $mode"
            done
        done
    done
} > "$work/variants.mk"
make -s -j4 -C examples/gba VARDEL="$build/vardel" BUILD="$work/roms" VARIANTS="$work/variants.mk" >/dev/null
echo "| picture | mode | PSNR on the GBA | with --refine |"
echo "|---|---|---|---|"
for p in $pictures; do
    for m in $modes; do
        plain="$("$build/tests/gba_frame" "$work/roms/${p}_$m.gba" --psnr "tests/images/$p.bmp")"
        refined="$("$build/tests/gba_frame" "$work/roms/${p}_${m}_refined.gba" --psnr "tests/images/$p.bmp")"
        echo "| $p | $(echo "$m" | tr _ ' ') | $plain | $refined |"
    done
done
