// The converter as the web page calls it: the command line's own run on emscripten's in-memory
// files, the picture as the page draws it, and what the GBA shows measured against it.
#pragma once

#include <cstdint>
#include <optional>
#include <string>

namespace vardel {

// The picture of `in_file` as the run reads it, cut to its whole tiles: the width and height (two
// 32-bit little-endian words), then every pixel's red, green, blue and alpha, rows from the top
// (alpha 255 in pictures without one). Written to `out_file`; false after the reader's message
// on `messages`.
bool write_picture_rgba(const std::string& in_file, const std::string& out_file,
                        std::string& messages);

// What the console shows of a run's preview bitmap against its picture, as the quality report
// takes it: both cut to the console's levels (the GBA's 5 bits unless `target` names another),
// over the picture's whole tiles. On the GBA and the DS the pixels of every palette's slot 0 show
// the backdrop (palette 0's slot 0); another console's preview already shows what it shows. The
// picture's transparent pixels are those the run took for transparent (alpha below 128, or the
// color `transparent_key`).
struct shown_quality {
    std::uint64_t error = 0;           // the squared 5-bit error over the opaque pixels
    std::uint64_t pixels = 0;          // of the whole tiles
    double similarity = 1;             // SSIM, 7x7 windows, as scikit-image takes it by default
    std::uint64_t backdrop_pixels = 0; // pixels the GBA shows in the backdrop's color instead
    int color_bits = 5;                // the levels measured on
};
std::optional<shown_quality> measure_shown_picture(const std::string& in_file,
                                                   const std::string& preview_file, int pal_size,
                                                   std::optional<std::uint32_t> transparent_key,
                                                   const std::string& target,
                                                   std::string& messages);

} // namespace vardel

// The functions the page's worker calls (emscripten exports them by these names). Each leaves its
// messages, or its result as lines of "name value", for vardel_web_messages.
extern "C" {
// Runs the command line with `args`, the arguments after the program's name, one a line.
// Returns its exit status.
int vardel_web_run(const char* args);
// write_picture_rgba; 0 when written, else 1.
int vardel_web_read_picture(const char* in_file, const char* out_file);
// measure_shown_picture, transparent_key -1 for none; 0 when measured, else 1.
int vardel_web_measure(const char* in_file, const char* preview_file, int pal_size,
                       int transparent_key, const char* target);
// The last call's messages or result; valid until the next call.
const char* vardel_web_messages();
}
