// Files, pictures and numbers as the reports of the benchmark need them.
#include "bench.h"
#include "tiles/tiles.h"

#include <cmath>
#include <cstdio>
#include <fstream>
#include <iterator>
#include <sstream>

namespace vardel::bench {

std::vector<std::uint8_t> read_file(const std::filesystem::path& path) {
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

void write_file(const std::filesystem::path& path, const std::vector<std::uint8_t>& bytes) {
    std::ofstream out(path, std::ios::binary);
    out.write(reinterpret_cast<const char*>(bytes.data()),
              static_cast<std::streamsize>(bytes.size()));
}

std::string format(const char* pattern, double value) {
    char text[64];
    std::snprintf(text, sizeof text, pattern, value);
    return text;
}

std::string format_ms(double ms) {
    return format(ms < 10 ? "%.2f" : ms < 100 ? "%.1f" : "%.0f", ms);
}

// Both cut to the GBA's 5-bit levels, counted here apart from the program's own measure so that
// the two check each other.
std::uint64_t error_between(std::span<const tile_pixels> picture,
                            std::span<const tile_pixels> shown) {
    std::uint64_t error = 0;
    for (std::size_t t = 0; t < picture.size(); ++t)
        for (std::size_t o = 0; o < pixels_per_tile; ++o)
            for (const auto channel : {&color6::blue, &color6::green, &color6::red}) {
                const int difference = (picture[t][o].*channel >> 1) - (shown[t][o].*channel >> 1);
                error += static_cast<std::uint64_t>(difference * difference);
            }
    return error;
}

bool read_tiles(const std::filesystem::path& file, std::vector<tile_pixels>& tile_set,
                bitmap& image) {
    std::ostringstream messages; // the cropping warning of pictures with leftover pixels
    if (read_bitmap(file.string(), image, messages) != 0) return false;
    tile_set = cut_tiles(image.pixels, image.info_header, image.color_table);
    return true;
}

// Decibels of 5-bit levels scaled to 8 bits (a step of 8 per level, peak 255) over the pixels of
// whole tiles; `error` as measure_dithered_error counts it.
std::string format_psnr(std::uint64_t error, std::size_t tile_count) {
    if (error == 0) return "exact";
    return format("%.2f", measure_psnr(error, pixels_per_tile * static_cast<double>(tile_count)));
}

double measure_psnr(std::uint64_t error, double pixels) {
    // A 5-bit difference is 8 times as large at 8 bits.
    return 10 * std::log10(255.0 * 255.0 * 3.0 * pixels / (64.0 * static_cast<double>(error)));
}

std::uint64_t hash_file(const std::filesystem::path& file) {
    std::uint64_t hash = 0xcbf29ce484222325u;
    for (const std::uint8_t byte : read_file(file)) hash = (hash ^ byte) * 0x100000001b3u;
    return hash;
}

int runs_for_pixels(std::int64_t pixels, int small, int large) {
    return pixels <= 100000 ? small : large;
}

} // namespace vardel::bench
