// Private to grit's command line: true-color pictures reduced by vardel into the palette layout
// that grit's options ask for.
#pragma once

#include "grit/grit_steps.h"

namespace vardel {

// A true-color picture of the area: red, green, blue, alpha per pixel, rows from the top.
struct true_color_area {
    std::int32_t width = 0;
    std::int32_t height = 0;
    std::span<const std::uint8_t> pixels;
};

// The indices of every picture and the one 256-entry color table they share.
struct reduced_colors {
    std::vector<std::vector<std::uint8_t>> indices; // one per picture, a byte a pixel
    std::vector<color8> palette;
    std::string message; // the layout the range cannot hold; then nothing else
};

// Reduces the pictures together (with --refine's quality, exact where their colors fit) into
// the range [pal_start, pal_end) of the color table at `bpp` bits: at 4 bits as many banks of 16
// as the range holds (one without a map, which keeps no bank), each slot 0 left for transparent
// pixels; at 8 bits one palette, index 0 left for them. Transparent are the pixels of alpha
// below 128 and those of the -gT color; slot 0 holds that color, or else the top-left pixel's
// (which then shows as the backdrop). Colors are taken at the GBA's 5 bits a level.
reduced_colors reduce_true_colors(const grit_settings& s, std::span<const true_color_area> areas,
                                  int bpp, int pal_start, int pal_end);

} // namespace vardel
