// A picture file as grit sees it through FreeImage: the indices of an indexed picture with a
// color table of FreeImage's size, the colors of any other.
#include "grit/grit_steps.h"

namespace vardel {
namespace {

grit_source indexed_source(indexed_bitmap&& p) {
    grit_source s;
    s.width = p.width;
    s.height = p.height;
    s.pixels = std::move(p.indices);
    // FreeImage widens 2-bit pictures, and those of fewer than 8 bits with a tRNS chunk, to 8
    // bits; a gray one's levels become its indices.
    s.bits = p.bit_count;
    if (s.bits == 2 || (s.bits < 8 && p.has_transparency)) {
        if (p.gray)
            for (std::uint8_t& v : s.pixels)
                v = static_cast<std::uint8_t>(v * 255 / ((1 << p.bit_count) - 1));
        s.bits = 8;
    }
    const std::size_t entries = std::size_t{1} << s.bits;
    if (p.gray && s.bits == 8) p.palette.clear(); // all of it the ramp below
    s.palette = std::move(p.palette);
    if (s.palette.size() > entries) s.palette.resize(entries);
    // Past the file's entries, 8-bit tables continue as a gray ramp, the others black.
    for (std::size_t i = s.palette.size(); i < entries; ++i) {
        const auto v = static_cast<std::uint8_t>(s.bits == 8 ? i : 0);
        s.palette.push_back({v, v, v});
    }
    return s;
}

// A bitmap's bottom-up rows of blue, green, red (and alpha) as red, green, blue, alpha rows from
// the top.
grit_source color_source(const bitmap& b) {
    grit_source s;
    s.width = b.info_header.biWidth;
    s.height = b.info_header.biHeight;
    s.bits = 16;
    s.colors = true;
    const int bytes = b.info_header.biBitCount / 8;
    const auto stride = static_cast<std::size_t>(row_stride_for(s.width, b.info_header.biBitCount));
    s.pixels.resize(static_cast<std::size_t>(s.width) * static_cast<std::size_t>(s.height) * 4);
    std::uint8_t* out = s.pixels.data();
    for (std::int32_t y = 0; y < s.height; ++y) {
        const std::uint8_t* row =
            b.pixels.data() + static_cast<std::size_t>(s.height - 1 - y) * stride;
        for (std::int32_t x = 0; x < s.width; ++x, out += 4) {
            const std::uint8_t* p =
                row + static_cast<std::size_t>(x) * static_cast<std::size_t>(bytes);
            out[0] = p[2];
            out[1] = p[1];
            out[2] = p[0];
            out[3] = bytes == 4 ? p[3] : 255;
        }
    }
    return s;
}

} // namespace

grit_source read_grit_source(picture_file&& file) {
    if (file.indexed) return indexed_source(std::move(file.indexed_picture));
    return color_source(file.color_picture);
}

} // namespace vardel
