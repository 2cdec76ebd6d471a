// Noise pictures made by the benchmark itself, so that it needs no files beyond the photographs.
#include "bench.h"
#include "bitmap/bitmap.h"

#include <algorithm>
#include <random>

namespace vardel::bench {

std::vector<std::uint8_t> encode_noise_bitmap(int width, int height, bool every_color,
                                              std::uint32_t seed) {
    const auto pixels = static_cast<std::size_t>(width) * static_cast<std::size_t>(height);
    std::mt19937 random(seed);
    std::vector<std::uint32_t> colors(pixels); // 6-bit levels: blue, green, red from the bottom
    constexpr std::uint32_t all_colors = 1u << 18;
    for (std::size_t i = 0; i < pixels; ++i)
        colors[i] =
            every_color ? static_cast<std::uint32_t>(i % all_colors) : random() % all_colors;
    if (every_color) std::shuffle(colors.begin(), colors.end(), random);

    const auto row_bytes = static_cast<std::uint32_t>(row_stride_for(width, 24));
    const std::uint32_t pixel_bytes = row_bytes * static_cast<std::uint32_t>(height);
    std::vector<std::uint8_t> file;
    file.reserve(file_header_size + info_header_size + pixel_bytes);
    // file header
    write_le(file, bitmap_signature, 2);
    write_le(file, file_header_size + info_header_size + pixel_bytes, 4);
    write_le(file, 0, 4);
    write_le(file, file_header_size + info_header_size, 4);
    // info header
    write_le(file, info_header_size, 4);
    write_le(file, static_cast<std::uint32_t>(width), 4);
    write_le(file, static_cast<std::uint32_t>(height), 4);
    write_le(file, 1, 2);  // planes
    write_le(file, 24, 2); // bits per pixel
    write_le(file, 0, 4);  // no compression
    write_le(file, pixel_bytes, 4);
    write_le(file, 2835, 4); // 72 dots per inch
    write_le(file, 2835, 4);
    write_le(file, 0, 4);
    write_le(file, 0, 4);
    for (int y = 0; y < height; ++y) {
        const std::size_t row = file.size();
        for (int x = 0; x < width; ++x) {
            const std::uint32_t c =
                colors[static_cast<std::size_t>(y) * static_cast<std::size_t>(width) +
                       static_cast<std::size_t>(x)];
            const std::uint32_t low_bits = random(); // below the 6 bits that the program keeps
            for (int channel = 0; channel < 3; ++channel)
                file.push_back(static_cast<std::uint8_t>(((c >> (6 * channel)) & 63u) << 2 |
                                                         ((low_bits >> (2 * channel)) & 3u)));
        }
        file.resize(row + row_bytes, 0);
    }
    return file;
}

} // namespace vardel::bench
