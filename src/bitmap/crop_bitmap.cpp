// A part of a picture, cut out before its tiles are.
#include "bitmap/bitmap.h"

#include <algorithm>

namespace vardel {

// Cuts a rectangle out of a picture by copying one run of pixels per row into a new picture; the
// source is left unchanged. This one works on padded, bottom-up rows, crop_indexed on unpadded,
// top-down ones. In both, x + width and y + height must stay within the picture, since the copies
// index straight into its rows.
bitmap crop_bitmap(const bitmap& image, std::int32_t x, std::int32_t y, std::int32_t width,
                   std::int32_t height) {
    bitmap part;
    part.info_header = image.info_header;
    part.info_header.biWidth = width;
    part.info_header.biHeight = height;
    part.color_table = image.color_table;
    const int bit_count = image.info_header.biBitCount;
    // Whole bytes a pixel: 1, 3 or 4 for the 8, 24 and 32 bits a bitmap holds.
    const auto bytes = static_cast<std::size_t>(bit_count / 8);
    const auto stride =
        static_cast<std::size_t>(row_stride_for(image.info_header.biWidth, bit_count));
    // The part needs its own stride: 5 pixels of 24 bits fill 15 bytes, padded to 16.
    const auto part_stride = static_cast<std::size_t>(row_stride_for(width, bit_count));
    part.info_header.biSizeImage =
        static_cast<std::uint32_t>(part_stride * static_cast<std::size_t>(height));
    part.file_header = image.file_header;
    // The copies skip the padding, so this fill is what sets it to 0.
    part.pixels.assign(part_stride * static_cast<std::size_t>(height), 0);
    // Rows are bottom-up: the part's row r from the bottom is the picture's row counted from
    // the bottom past the rows below the part.
    const std::int32_t below = image.info_header.biHeight - y - height;
    // With a height of 10, y 2 and 3 rows, below is 5: r 0 reads row 5 from the bottom, the part's
    // lowest.
    for (std::int32_t r = 0; r < height; ++r) {
        const auto from = image.pixels.begin() +
                          static_cast<std::ptrdiff_t>(static_cast<std::size_t>(below + r) * stride +
                                                      static_cast<std::size_t>(x) * bytes);
        std::copy_n(from, static_cast<std::size_t>(width) * bytes,
                    part.pixels.begin() +
                        static_cast<std::ptrdiff_t>(static_cast<std::size_t>(r) * part_stride));
    }
    return part;
}

indexed_bitmap crop_indexed(const indexed_bitmap& image, std::int32_t x, std::int32_t y,
                            std::int32_t width, std::int32_t height) {
    // Brings along the palette, bit count and flags, so indices keep their meaning.
    indexed_bitmap part = image;
    part.width = width;
    part.height = height;
    part.indices.assign(static_cast<std::size_t>(width) * static_cast<std::size_t>(height), 0);
    // No flip here: in a picture 10 wide, x 3 and y 2 start at index 23.
    for (std::int32_t r = 0; r < height; ++r)
        std::copy_n(image.indices.begin() +
                        static_cast<std::ptrdiff_t>(static_cast<std::size_t>(y + r) *
                                                        static_cast<std::size_t>(image.width) +
                                                    static_cast<std::size_t>(x)),
                    width,
                    part.indices.begin() +
                        static_cast<std::ptrdiff_t>(static_cast<std::size_t>(r) *
                                                    static_cast<std::size_t>(width)));
    return part;
}

} // namespace vardel
