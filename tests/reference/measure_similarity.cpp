// The structural similarity as scikit-image's structural_similarity computes it with its
// defaults, plainly in floating point from the windows' means and (co)variances.
#include "reference/reference.h"

#include <array>

namespace vardel::reference {

// Builds each window's sums from seven column sums, turns them into means, variances and a
// covariance, and averages the resulting quotients. Both spans hold tiles row by row, and shown
// needs at least the tiles that the picture's whole rows cover.
double measure_similarity(std::span<const tile_pixels> picture, std::span<const tile_pixels> shown,
                          int tiles_x) {
    // Zero tiles_x must not reach the division; the height of 0 then returns 1 below.
    const int tiles_y = tiles_x > 0 ? static_cast<int>(picture.size()) / tiles_x : 0;
    const int width = tiles_x * tile_size, height = tiles_y * tile_size, n = 7;
    if (width < n || height < n) return 1;
    auto level = [&](std::span<const tile_pixels> tiles, int x, int y, int c) {
        const color6 v =
            tiles[static_cast<std::size_t>((y / tile_size) * tiles_x + x / tile_size)]
                 [static_cast<std::size_t>((y % tile_size) * tile_size + x % tile_size)];
        // Dropping the low bit makes levels 62 and 63 equal: both give 31, so 248.
        return 8.0 * ((c == 0 ? v.blue : c == 1 ? v.green : v.red) >> 1);
    };
    // Both are positive, so flat windows never divide by zero: two all-black ones give c1 * c2 /
    // (c1 * c2) = 1.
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
                // The squares' sum less count times the squared mean is the sum of squared
                // deviations. One pixel of 56 among 48 zeros gives (3136 - 64) / 48 = 64.
                const double vx = (s[2] - count * mx * mx) / (count - 1);
                const double vy = (s[3] - count * my * my) / (count - 1);
                const double cxy = (s[4] - count * mx * my) / (count - 1);
                total += (2 * mx * my + c1) * (2 * cxy + c2) /
                         ((mx * mx + my * my + c1) * (vx + vy + c2));
            }
        }
    // An 8x8 picture has 2 * 2 window positions, so 12 terms over three channels.
    return total / (3.0 * (width - n + 1) * (height - n + 1));
}

} // namespace vardel::reference
