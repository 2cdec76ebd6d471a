// Pictures made by the benchmark itself, so that a clone of the repository alone can run it:
// noise, bundled photographs enlarged to the large sizes, and smooth gradients.
#include "bench.h"
#include "bitmap/bitmap.h"
#include "common/little_endian.h"

#include <algorithm>
#include <random>
#include <sstream>

namespace vardel::bench {
namespace {

struct rgb8 {
    std::uint8_t blue = 0, green = 0, red = 0;
};

// A 24-bit bitmap file of width x height pixels; `pixel(x, y)` gives each, bottom row first and
// left to right.
template <class Pixel>
std::vector<std::uint8_t> encode_bitmap24(int width, int height, Pixel pixel) {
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
            const rgb8 c = pixel(x, y);
            file.insert(file.end(), {c.blue, c.green, c.red});
        }
        file.resize(row + row_bytes, 0);
    }
    return file;
}

} // namespace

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
    return encode_bitmap24(width, height, [&](int x, int y) {
        const std::uint32_t c =
            colors[static_cast<std::size_t>(y) * static_cast<std::size_t>(width) +
                   static_cast<std::size_t>(x)];
        const std::uint32_t low_bits = random(); // below the 6 bits that the program keeps
        const auto level = [&](int channel) {
            return static_cast<std::uint8_t>(((c >> (6 * channel)) & 63u) << 2 |
                                             ((low_bits >> (2 * channel)) & 3u));
        };
        return rgb8{level(0), level(1), level(2)};
    });
}

std::vector<std::uint8_t> encode_cropped_bitmap(const std::filesystem::path& file, int left,
                                                int top, int width, int height) {
    bitmap image;
    std::ostringstream messages;
    if (read_bitmap(file.string(), image, messages) != 0) return {};
    const BITMAPINFOHEADER& ih = image.info_header;
    if (left < 0 || top < 0 || left + width > ih.biWidth || top + height > ih.biHeight) return {};
    const int bytes = ih.biBitCount / 8;
    const auto stride = static_cast<std::size_t>(row_stride_for(ih.biWidth, ih.biBitCount));
    return encode_bitmap24(width, height, [&](int x, int y) {
        // y counts from the bottom of the part, as the rows are stored
        const std::size_t row = static_cast<std::size_t>(ih.biHeight - top - height + y);
        const std::uint8_t* p =
            image.pixels.data() + row * stride + static_cast<std::size_t>((left + x) * bytes);
        if (bytes == 1) p = image.color_table.data() + 4 * std::size_t{*p};
        return rgb8{p[0], p[1], p[2]};
    });
}

std::vector<std::uint8_t> encode_enlarged_bitmap(const std::filesystem::path& file, int factor) {
    bitmap image;
    std::ostringstream messages;
    if (read_bitmap(file.string(), image, messages) != 0 || image.info_header.biBitCount != 24)
        return {};
    const int width = image.info_header.biWidth, height = image.info_header.biHeight;
    const auto stride = static_cast<std::size_t>(row_stride_for(width, 24));
    const auto level = [&](int x, int y, int channel) {
        x = std::clamp(x, 0, width - 1);
        y = std::clamp(y, 0, height - 1);
        return int{
            image.pixels[static_cast<std::size_t>(y) * stride + 3 * static_cast<std::size_t>(x) +
                         static_cast<std::size_t>(channel)]};
    };
    // Bilinear, with each new pixel's center mapped onto the old grid: no blocks of equal pixels,
    // which would make the picture far easier than a photograph of that size.
    return encode_bitmap24(width * factor, height * factor, [&](int x, int y) {
        const int fx = (2 * x + 1) * 128 / factor - 128, fy = (2 * y + 1) * 128 / factor - 128;
        const int x0 = fx >> 8, y0 = fy >> 8, wx = fx & 255, wy = fy & 255;
        const auto mix = [&](int channel) {
            const int top = level(x0, y0, channel) * (256 - wx) + level(x0 + 1, y0, channel) * wx;
            const int bottom =
                level(x0, y0 + 1, channel) * (256 - wx) + level(x0 + 1, y0 + 1, channel) * wx;
            return static_cast<std::uint8_t>((top * (256 - wy) + bottom * wy + 32768) >> 16);
        };
        return rgb8{mix(0), mix(1), mix(2)};
    });
}

std::vector<std::uint8_t> encode_gradient_bitmap(gradient kind) {
    constexpr int width = 240, height = 160;
    // Integer arithmetic alone, so that every machine makes the same bytes, with y = 0 the top row.
    const auto hue = [](int x, int y) {
        const int h = x * 1536 / width, sector = h / 256, f = h % 256;
        const int sweep[6][3] = {{255, f, 0},       {255 - f, 255, 0}, {0, 255, f},
                                 {0, 255 - f, 255}, {f, 0, 255},       {255, 0, 255 - f}};
        const auto level = [&](int v) {
            return static_cast<std::uint8_t>((v * (320 - y) + 40 * y) / 320);
        };
        const int* c = sweep[sector];
        return rgb8{level(c[2]), level(c[1]), level(c[0])};
    };
    const auto corners = [](int x, int y) {
        // Red and yellow above, blue and green below: red, green, blue levels.
        constexpr int corner[4][3] = {{255, 0, 32}, {255, 224, 0}, {16, 32, 255}, {0, 200, 96}};
        const int u = x * 256 / (width - 1), v = y * 256 / (height - 1);
        const auto level = [&](int c) {
            const int top = corner[0][c] * (256 - u) + corner[1][c] * u;
            const int bottom = corner[2][c] * (256 - u) + corner[3][c] * u;
            return static_cast<std::uint8_t>((top * (256 - v) + bottom * v) >> 16);
        };
        return rgb8{level(2), level(1), level(0)};
    };
    return encode_bitmap24(width, height, [&](int x, int bottom_up) {
        const int y = height - 1 - bottom_up;
        return kind == gradient::hue ? hue(x, y) : corners(x, y);
    });
}

} // namespace vardel::bench
