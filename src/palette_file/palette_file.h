// Palette files to convert with: the .pal that vardel writes, GIMP .gpl and JASC-PAL.
#pragma once

#include "common/common.h"

#include <iosfwd>
#include <string>
#include <vector>

namespace vardel {

// Palettes read from a file, with 6-bit levels: a GBA level c gives 2c, which the .pal writer
// turns back into c; an 8-bit level drops its two low bits, as picture levels do.
struct palette_file {
    std::vector<palette> palette_set;
    bool gba_levels = false; // from GBA colors (5 bits): the low bit of every level is unknown
};

// How a console's binary .pal holds a color: a 16-bit word, little- or big-endian, with `bits`
// of each channel from its shift on, palettes padded to `padded_slots` entries. The GBA's by
// default.
struct palette_format {
    const char* name = "GBA .pal";
    int bits = 5;
    int red_shift = 0, green_shift = 5, blue_shift = 10;
    bool big_endian = false;
    int padded_slots = 16;
};

// Reads `pal_cnt` palettes of `pal_slots` entries from `path`: a .pal of `format` (the GBA's
// 15-bit colors by default), packed (as -r writes it) or, when pal_slots is below
// format.padded_slots, each palette padded to as many entries (as -d writes it), or a GIMP or
// JASC-PAL text palette of 8-bit colors in the same order, in UTF-8 or ASCII. A console level v
// gives level_of_step(v, format.bits). On failure prints one message naming what the file holds
// and what was expected, or why it cannot be read (a folder, a device, no permission, UTF-16
// text), and returns 1 with `result` unchanged.
[[nodiscard]] int read_palette_file(const std::string& path, int pal_cnt, int pal_slots,
                                    palette_file& result, std::ostream& messages,
                                    const palette_format& format = {});

} // namespace vardel
