// Pictures converted by vardel itself for the emulator tests: the runs that write a console's
// files and its preview, and what the preview shows at the console's levels.
#pragma once

#include <array>
#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

namespace vardel::test {

// One conversion: `options` (an output letter, --target and any others, then pal_cnt and
// pal_size) of `picture`, written to `out` (out.gfx, out.map, ...); and the same options with
// the output letter left out, whose preview is written to out + "_preview.bmp". Returns the
// messages of a run that failed, else nothing.
std::string convert_picture(const std::string& options, const std::filesystem::path& picture,
                            const std::filesystem::path& out);

// A preview's pixels from the top-left, each red, green and blue cut to `bits`.
struct shown_levels {
    int width = 0;
    int height = 0;
    std::vector<std::array<std::uint8_t, 3>> pixels;
};

// The preview that convert_picture wrote for `out`, its top-left `width` x `height` pixels (all
// of it where it is smaller); empty when it cannot be read.
shown_levels read_preview(const std::filesystem::path& out, int bits, int width = 1 << 20,
                          int height = 1 << 20);

// The picture's middle width x height pixels as a true-color PNG file.
void write_png_part(const std::filesystem::path& picture, int width, int height,
                    const std::filesystem::path& png);

} // namespace vardel::test
