// Files, pictures and numbers as the reports of the benchmark need them.
#include "bench.h"
#include "tiles/tiles.h"

#include <array>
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

bool read_tiles(const std::filesystem::path& file, std::vector<tile_pixels>& tile_set, bitmap& image) {
    std::ostringstream messages; // the cropping warning of pictures with leftover pixels
    if (read_bitmap(file.string(), image, messages) != 0) return false;
    tile_set = cut_tiles(image.pixels, image.info_header, image.color_table);
    return true;
}

// The mean SSIM as scikit-image's structural_similarity computes it by default (7x7 windows
// wholly inside the picture, K1 0.01, K2 0.03, sample covariance, data range 255), over the
// three channels of 5-bit levels scaled to 8 bits. Plainly in floating point from the window
// means and (co)variances, apart from the program's integer sums, so that the two check each
// other.
double similarity_between(std::span<const tile_pixels> picture, std::span<const tile_pixels> shown,
                          int tiles_x) {
    const int tiles_y = tiles_x > 0 ? static_cast<int>(picture.size()) / tiles_x : 0;
    const int width = tiles_x * tile_size, height = tiles_y * tile_size, n = 7;
    if (width < n || height < n) return 1;
    auto level = [&](std::span<const tile_pixels> tiles, int x, int y, int c) {
        const color6 v = tiles[static_cast<std::size_t>((y / tile_size) * tiles_x + x / tile_size)]
                              [static_cast<std::size_t>((y % tile_size) * tile_size + x % tile_size)];
        return 8.0 * ((c == 0 ? v.blue : c == 1 ? v.green : v.red) >> 1);
    };
    const double c1 = (0.01 * 255) * (0.01 * 255), c2 = (0.03 * 255) * (0.03 * 255);
    const double count = n * n;
    double total = 0;
    for (int c = 0; c < 3; ++c)
        for (int y = 0; y + n <= height; ++y) {
            // Column sums of the window's rows, slid along the row.
            std::vector<std::array<double, 5>> columns(static_cast<std::size_t>(width));
            for (int x = 0; x < width; ++x)
                for (int k = 0; k < n; ++k) {
                    const double a = level(picture, x, y + k, c), b = level(shown, x, y + k, c);
                    auto& s = columns[static_cast<std::size_t>(x)];
                    s[0] += a, s[1] += b, s[2] += a * a, s[3] += b * b, s[4] += a * b;
                }
            for (int x = 0; x + n <= width; ++x) {
                std::array<double, 5> s{};
                for (int k = 0; k < n; ++k)
                    for (int q = 0; q < 5; ++q) s[q] += columns[static_cast<std::size_t>(x + k)][q];
                const double mx = s[0] / count, my = s[1] / count;
                const double vx = (s[2] - count * mx * mx) / (count - 1);
                const double vy = (s[3] - count * my * my) / (count - 1);
                const double cxy = (s[4] - count * mx * my) / (count - 1);
                total += (2 * mx * my + c1) * (2 * cxy + c2) /
                         ((mx * mx + my * my + c1) * (vx + vy + c2));
            }
        }
    return total / (3.0 * (width - n + 1) * (height - n + 1));
}

// Decibels of 5-bit levels scaled to 8 bits (a step of 8 per level, peak 255) over the pixels of
// whole tiles; `error` as measure_dithered_error counts it.
std::string format_psnr(std::uint64_t error, std::size_t tile_count) {
    if (error == 0) return "exact";
    const double samples = 3.0 * pixels_per_tile * static_cast<double>(tile_count);
    return format("%.2f", 10 * std::log10(255.0 * 255.0 * samples / (64.0 * error)));
}


int runs_for_pixels(std::int64_t pixels, int small, int large) {
    return pixels <= 100000 ? small : large;
}

} // namespace vardel::bench
