// Small pictures built in memory, and decoders for what the program writes.
#pragma once

#include "bitmap/bitmap.h"
#include "common/common.h"

#include <array>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

namespace vardel::test {

struct rgb8 {
    std::uint8_t blue = 0, green = 0, red = 0;
    friend bool operator==(const rgb8&, const rgb8&) = default;
};

// A picture with 8-bit levels, rows from the top.
struct picture {
    int width = 0;
    int height = 0;
    std::vector<rgb8> pixels; // row-major from the top-left

    rgb8 at(int x, int y) const { return pixels[static_cast<std::size_t>(y * width + x)]; }
};

picture make_picture(int width, int height, const std::function<rgb8(int x, int y)>& color);

// Noise from a fixed seed: the same picture on every run.
picture noise_picture(int width, int height, std::uint32_t seed);

// A black and white picture of numbered tiles: a mark in the top-left corner that no mirror
// keeps there, and the number in the inside pixels. Tile k shows number k / copies, mirrored
// left-right when k % copies is 1 or 3 and top-bottom when it is 2 or 3.
picture numbered_tiles_picture(int tiles_x, int tiles_y, int copies);

// A canonical 24-bit bitmap file: 54-byte headers, bottom-up rows padded to 4 bytes.
std::vector<std::uint8_t> encode_bmp24(const picture& p);

// A canonical 8-bit bitmap file with a full 256-entry table; `indices` row-major from the top.
std::vector<std::uint8_t> encode_bmp8(int width, int height,
                                      const std::vector<std::uint8_t>& indices,
                                      const std::vector<rgb8>& table);

// How a 32-bit bitmap file stores its pixels: the header, the compression (0 BI_RGB, 3
// BI_BITFIELDS, 6 BI_ALPHABITFIELDS), where red, green, blue and alpha lie in a pixel, and the
// row order. Masks lie at byte 40 of the info header: in the larger headers, right after the
// 40-byte one, and past the end of one between; the rows follow both.
struct bmp32_form {
    std::uint32_t header_size = 40;
    std::uint32_t compression = 0;
    std::array<std::uint32_t, 4> masks{0xFF0000, 0xFF00, 0xFF, 0xFF000000};
    bool top_down = false;
};

// A 32-bit bitmap file of `p` with `alpha` (one byte per pixel, row-major from the top), each
// 8-bit level scaled to the width of its field and rounded.
std::vector<std::uint8_t> encode_bmp32(const picture& p, const std::vector<std::uint8_t>& alpha,
                                       const bmp32_form& form = {});

// What the reader made of a file in memory: its status, its messages and the picture.
struct read_outcome {
    int status = 0;
    std::string messages;
    bitmap image;
};
read_outcome read_bytes(const std::vector<std::uint8_t>& file);

// The middle width x height pixels of a picture file: a part of a real picture just large
// enough for a test. Throws when the file cannot be read or is smaller.
picture middle_of_picture(const std::filesystem::path& file, int width, int height);

void write_file(const std::filesystem::path& path, const std::vector<std::uint8_t>& bytes);
std::vector<std::uint8_t> read_file(const std::filesystem::path& path);

std::uint32_t le16(const std::vector<std::uint8_t>& b, std::size_t at);
std::uint32_t le32(const std::vector<std::uint8_t>& b, std::size_t at);

// What an output shows: for every pixel from the top-left, its group and slot, and the
// color as written in the file's own format, widened or narrowed back to a common form.
struct decoded_output {
    int width = 0;
    int height = 0;
    std::vector<int> groups;           // per pixel
    std::vector<int> slots;            // per pixel
    std::vector<std::uint32_t> colors; // per pixel: (blue5 << 10) | (green5 << 5) | red5
};

// Decodes an 8-bit bitmap as written by the program; pal_slots says how to split its bytes.
decoded_output decode_output_bmp(const std::vector<std::uint8_t>& file, int pal_slots);

// Decodes .gfx, .map and .pal for a picture of tiles_x by tiles_y tiles.
decoded_output decode_output_raw(const std::vector<std::uint8_t>& gfx,
                                 const std::vector<std::uint8_t>& map,
                                 const std::vector<std::uint8_t>& pal, int tiles_x, int tiles_y,
                                 int pal_slots);

// Decodes the "-d" layout: each map entry names a kept tile of the .gfx file in bits 0-9, shown
// mirrored left-right when bit 10 is set and top-bottom when bit 11 is; in the 4-bit layout bits
// 12-15 name the palette bank of 16 entries. The 8-bit layout's map names no palette, so there
// `tile_groups` (one per tile, when given) says which palette of the .pal file colors a tile.
decoded_output decode_output_deduplicated(const std::vector<std::uint8_t>& gfx,
                                          const std::vector<std::uint8_t>& map,
                                          const std::vector<std::uint8_t>& pal, int tiles_x,
                                          int tiles_y, int pal_slots,
                                          const std::vector<int>& tile_groups = {});

// The 64-bit FNV-1a hash of some bytes, as the pinned outputs are kept.
std::uint64_t fnv1a(const std::vector<std::uint8_t>& bytes);

// Expects the hash `actual` of `what` to be the pinned one. With VARDEL_PRINT_PINNED in the
// environment it also prints the hash, as a table row gives it: the way to refresh the pins on
// purpose, once a change of the bytes is meant.
void expect_pinned(const std::string& what, std::uint64_t actual, std::uint64_t pinned);

// A whole run of the program in this process: its exit status and its messages.
struct run_outcome {
    int status = -1;
    std::string output;
};
run_outcome run_in_process(const std::vector<std::string>& args);

// What the GBA holds for text backgrounds of 4-bit tiles: palette memory (16 banks of 16 15-bit
// colors) and tile memory (32 bytes a tile, 1024 tiles), loaded as a program loads the raw files.
struct gba_memory {
    std::array<std::uint32_t, 256> palettes{};
    std::vector<std::uint8_t> tiles = std::vector<std::uint8_t>(1024 * 32);
};

void load_palettes(gba_memory& memory, const std::vector<std::uint8_t>& pal, int first_bank);
void load_tiles(gba_memory& memory, const std::vector<std::uint8_t>& gfx, int first_tile);

// The screen where no layer shows a pixel.
inline constexpr std::uint32_t backdrop = 0xFFFFFFFF;

// Draws a text layer of tiles_x x tiles_y map entries over `screen` (a 15-bit color per pixel,
// row-major from the top-left, tiles_x * 8 wide) as the GBA shows it: each entry names a tile in
// bits 0-9, mirrors it with bits 10 and 11, and takes its colors from the bank in bits 12-15;
// a pixel of slot 0 shows what lies below.
void draw_layer(std::vector<std::uint32_t>& screen, const gba_memory& memory,
                const std::vector<std::uint8_t>& map, int tiles_x, int tiles_y);

// A fresh empty folder for one test, removed at the end of the test.
struct temp_dir {
    std::filesystem::path path;
    temp_dir();
    ~temp_dir();
    temp_dir(const temp_dir&) = delete;
    temp_dir& operator=(const temp_dir&) = delete;
    std::string operator/(const std::string& name) const { return (path / name).string(); }
};

// Runs `body`, which checks what permissions forbid, as a user that they bind: as itself, or as
// the superuser in a child that has become nobody (permissions do not hold back the superuser).
// The child's failures are the test's; the test skips where the system lets no one switch.
void run_as_another_user(const std::function<void()>& body);

// `slots` grays, evenly from black (slot 0) to white (the last slot).
palette gray_palette(int slots);

} // namespace vardel::test
