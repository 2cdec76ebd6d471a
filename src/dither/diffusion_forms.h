// Private to the ditherer: how a walk and a tile on its own keep and read the error they carry,
// in either form. An accumulator holds the sum of the shares that reached a pixel's channel, each
// share its weight (7, 3, 5 or 1) times an error: sixteen times the error to apply.
#pragma once

#include "dither/slot_search.h"

#include <algorithm>

namespace vardel::diffusion_detail {

// The 6-bit form: a two's complement byte whose additions wrap modulo 256, so the order in
// which the shares arrive makes no difference; it corrects the 6-bit level by its signed value
// divided by 16, rounded down.
struct six_bit_form {
    using measure = slot_search_detail::six_bit_measure;
    using accumulator = std::uint8_t;

    static accumulator keep(std::int32_t sum) {
        return static_cast<std::uint8_t>(static_cast<std::uint32_t>(sum));
    }
    static std::int32_t adjust(std::uint8_t level, std::int32_t sum) {
        return level + (static_cast<std::int8_t>(keep(sum)) >> 4);
    }
    static std::int32_t shown(std::uint8_t level) { return level; }
};

// The 5-bit form: exact sums, within 16 * 31 either way; a quarter of the error they hold,
// rounded to the nearest level, corrects the pixel's 5-bit level, and the corrected level stays
// within 0..31, so that an error the palette cannot show dies out instead of running on. Passing
// on less than the whole error trades some of the mixing for less noise: on every picture of
// the benchmark's quality report, in 16 0, 4 16 and 8 16, each quarter less shows the GBA's
// picture closer and more alike (against three quarters, 0.7 to 1.4 dB and 0.01 to 0.16 of
// structural similarity), while a color between two palette colors is still mixed of both in
// the middle quarter of the way. On a console of fewer bits the same on its levels (`bits` 3 or
// 4), with three quarters of the error as before: the quarter is measured on 5-bit levels only.
template <int bits> struct console_form {
    using measure = slot_search_detail::five_bit_measure;
    using accumulator = std::int16_t;

    static accumulator keep(std::int32_t sum) { return static_cast<std::int16_t>(sum); }
    static std::int32_t adjust(std::uint8_t level, std::int32_t sum) {
        constexpr int shares = bits >= gba_color_bits ? 1 : 3; // quarters of the error
        return std::clamp(console_level(level, bits) + ((shares * sum + 32) >> 6), 0,
                          (1 << bits) - 1);
    }
    static std::int32_t shown(std::uint8_t level) { return console_level(level, bits); }
};
using five_bit_form = console_form<gba_color_bits>;

// Calls `use` with the form that `form` names, the 5-bit one on levels of `color_bits`.
template <class Use> decltype(auto) with_form(dither_form form, int color_bits, Use use) {
    if (form == dither_form::five_bit) {
        if (color_bits == 3) return use(console_form<3>{});
        if (color_bits == 4) return use(console_form<4>{});
        return use(five_bit_form{});
    }
    return use(six_bit_form{});
}

} // namespace vardel::diffusion_detail
