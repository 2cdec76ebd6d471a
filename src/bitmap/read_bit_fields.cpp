// 32-bit bitmap pixels, with the default layout or bit fields, unpacked to 8-bit levels.
#include "bitmap/bit_fields.h"

#include <algorithm>
#include <bit>

namespace vardel {
namespace {

// One channel's place in the pixel, and the level that fills all its bits.
struct channel_field {
    int shift = 0;
    std::uint64_t max = 0; // 0: no such channel
};

channel_field field_for(std::uint32_t mask) {
    if (mask == 0) return {};
    const int shift = std::countr_zero(mask);
    return {shift, std::uint64_t{mask >> shift}};
}

// The channel of `pixel` as an 8-bit level, rounded: round(value * 255 / max).
std::uint8_t level_of(std::uint32_t pixel, const channel_field& f) {
    if (f.max == 0) return 0;
    const std::uint64_t value = (pixel >> f.shift) & f.max;
    return static_cast<std::uint8_t>((value * 510 + f.max) / (2 * f.max));
}

std::uint32_t pixel_at(std::span<const std::uint8_t> pixels, std::size_t at) {
    return std::uint32_t{pixels[at]} | std::uint32_t{pixels[at + 1]} << 8 |
           std::uint32_t{pixels[at + 2]} << 16 | std::uint32_t{pixels[at + 3]} << 24;
}

} // namespace

bool masks_are_contiguous(const channel_masks& masks) {
    for (const std::uint32_t mask : {masks.red, masks.green, masks.blue, masks.alpha}) {
        const std::uint32_t run = mask >> std::countr_zero(mask | 0x80000000u);
        if ((run & (run + 1)) != 0) return false; // a gap between set bits
    }
    return true;
}

void unpack_bit_fields(std::span<std::uint8_t> pixels, const channel_masks& masks,
                       bool fourth_byte_may_be_reserved) {
    channel_field alpha = field_for(masks.alpha);
    if (fourth_byte_may_be_reserved) {
        bool all_zero = true;
        for (std::size_t at = 0; at + 4 <= pixels.size() && all_zero; at += 4)
            all_zero = (pixel_at(pixels, at) & masks.alpha) == 0;
        if (all_zero) alpha = {};
    }
    const channel_field red = field_for(masks.red), green = field_for(masks.green),
                        blue = field_for(masks.blue);
    for (std::size_t at = 0; at + 4 <= pixels.size(); at += 4) {
        const std::uint32_t p = pixel_at(pixels, at);
        pixels[at] = level_of(p, blue);
        pixels[at + 1] = level_of(p, green);
        pixels[at + 2] = level_of(p, red);
        pixels[at + 3] = alpha.max == 0 ? 255 : level_of(p, alpha);
    }
}

} // namespace vardel
