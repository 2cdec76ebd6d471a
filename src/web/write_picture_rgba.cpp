// The picture as the run reads it, for the page to draw and to pick colors from: the page's own
// decoder might apply a color profile or gamma, which the run does not.
#include "bitmap/bitmap.h"
#include "common/little_endian.h"
#include "save/save.h"
#include "web/web.h"

#include <sstream>

namespace vardel {

bool write_picture_rgba(const std::string& in_file, const std::string& out_file,
                        std::string& messages) {
    bitmap image;
    std::ostringstream out;
    const int status = read_bitmap(in_file, image, out);
    messages = out.str();
    if (status != 0) return false;
    const BITMAPINFOHEADER& h = image.info_header;
    const int bits = h.biBitCount;
    if (bits != 8 && bits != 24 && bits != 32) {
        messages += "\nUnexpected bitmap depth from the reader";
        return false;
    }
    // The run keeps the whole tiles from the top left: the bottom rows are left over.
    const std::uint32_t width =
        h.biWidth > 0 ? static_cast<std::uint32_t>(h.biWidth / tile_size * tile_size) : 0;
    const std::uint32_t height =
        h.biHeight > 0 ? static_cast<std::uint32_t>(h.biHeight / tile_size * tile_size) : 0;
    output_file file{out_file, {}};
    file.bytes.reserve(8 + std::size_t{4} * width * height);
    write_le(file.bytes, width, 4);
    write_le(file.bytes, height, 4);
    const std::uint64_t stride = row_stride_for(h.biWidth, bits);
    for (std::uint32_t y = 0; y < height; ++y) {
        const std::uint8_t* row =
            image.pixels.data() + (static_cast<std::uint64_t>(h.biHeight) - 1 - y) * stride;
        for (std::uint32_t x = 0; x < width; ++x) {
            // Blue, green, red (and alpha) in the rows; an 8-bit picture's in its color table.
            const std::uint8_t* p =
                bits == 8 ? image.color_table.data() + 4 * std::size_t{row[x]} : row + bits / 8 * x;
            file.bytes.insert(file.bytes.end(),
                              {p[2], p[1], p[0], bits == 32 ? p[3] : std::uint8_t{255}});
        }
    }
    if (!save_files({&file, 1}).ok) {
        messages += "\nCannot write " + out_file;
        return false;
    }
    return true;
}

} // namespace vardel
