// The picture that the records are made from: grit's area, depth and transparency, and a
// true-color picture reduced by vardel.
#include "grit/grit_reduce.h"
#include "grit/grit_steps.h"

#include <algorithm>
#include <array>
#include <cstdio>

namespace vardel {
namespace {

struct area {
    std::int64_t left = 0, top = 0, width = 0, height = 0;
};

// The area of the options, its size rounded up to whole blocks: meta tiles (tiles of 8x8 without
// them), screen blocks of 256x256 for a map laid out in them, single pixels for bitmaps.
area area_for(const grit_settings& s, const grit_source& source) {
    // A right or bottom of 0 means the picture's edge, as in grit.
    std::int64_t left = s.area_left, right = s.area_right.value_or(0);
    std::int64_t top = s.area_top, bottom = s.area_bottom.value_or(0);
    if (right == 0) right = source.width;
    if (bottom == 0) bottom = source.height;
    if (left > right) std::swap(left, right);
    if (top > bottom) std::swap(top, bottom);
    std::int64_t block_w = s.bitmap ? 1 : 8 * s.meta_width;
    std::int64_t block_h = s.bitmap ? 1 : 8 * s.meta_height;
    if (s.map && !s.bitmap && s.layout == grit_map_layout::screenblocks) block_w = block_h = 256;
    const auto round_up = [](std::int64_t v, std::int64_t block) {
        return (v + block - 1) / block * block;
    };
    return {left, top, round_up(right - left, block_w), round_up(bottom - top, block_h)};
}

// The area's pixels (4 bytes each for colors, 1 for indices), those outside the picture 0.
std::vector<std::uint8_t> cut_area(const grit_source& source, const area& a) {
    const std::size_t bytes = source.colors ? 4 : 1;
    std::vector<std::uint8_t> out(static_cast<std::size_t>(a.width * a.height) * bytes, 0);
    for (std::int64_t y = 0; y < a.height; ++y) {
        const std::int64_t sy = a.top + y;
        if (sy < 0 || sy >= source.height) continue;
        for (std::int64_t x = 0; x < a.width; ++x) {
            const std::int64_t sx = a.left + x;
            if (sx < 0 || sx >= source.width) continue;
            const std::size_t from = static_cast<std::size_t>(sy * source.width + sx) * bytes;
            std::copy_n(source.pixels.begin() + static_cast<std::ptrdiff_t>(from), bytes,
                        out.begin() + static_cast<std::ptrdiff_t>(
                                          static_cast<std::size_t>(y * a.width + x) * bytes));
        }
    }
    return out;
}

color8 color_of_key(std::uint32_t key) {
    return {static_cast<std::uint8_t>(key >> 16), static_cast<std::uint8_t>(key >> 8),
            static_cast<std::uint8_t>(key)};
}

// The 16-bit pixels of a bitmap: each pixel's color, bit 15 set on those not of the transparent
// color (-gT, or the -pT entry of an indexed picture), or on all (-gT!).
std::vector<std::uint16_t> to_16_bits(const grit_settings& s, const grit_source& source,
                                      const std::vector<std::uint8_t>& pixels) {
    std::optional<color8> key;
    if (s.transparent)
        key = color_of_key(*s.transparent);
    else if (s.transparent_index && !source.colors &&
             static_cast<std::size_t>(*s.transparent_index) < source.palette.size())
        key = source.palette[static_cast<std::size_t>(*s.transparent_index)];
    std::vector<std::uint16_t> out;
    const std::size_t count = source.colors ? pixels.size() / 4 : pixels.size();
    out.reserve(count);
    for (std::size_t i = 0; i < count; ++i) {
        const color8 c = source.colors ? color8{pixels[4 * i], pixels[4 * i + 1], pixels[4 * i + 2]}
                                       : source.palette[pixels[i]];
        const bool alpha = s.alpha_bit || (key && !(c == *key));
        out.push_back(static_cast<std::uint16_t>(gba_color_of(c) | (alpha ? 0x8000 : 0)));
    }
    return out;
}

// The entry nearest `key` (summed squares of the 8-bit differences, the lowest on a tie) when it
// lies closer than grit's bound of 576.
std::optional<int> find_key_entry(const std::vector<color8>& palette, std::uint32_t key) {
    const color8 k = color_of_key(key);
    int best = -1, best_distance = 576;
    for (std::size_t i = 0; i < palette.size(); ++i) {
        const int dr = palette[i].red - k.red, dg = palette[i].green - k.green,
                  db = palette[i].blue - k.blue;
        const int d = dr * dr + dg * dg + db * db;
        if (d < best_distance) {
            best_distance = d;
            best = static_cast<int>(i);
        }
    }
    if (best < 0) return std::nullopt;
    return best;
}

// Index `entry` becomes 0 and 0 becomes `entry`, in the pixels and the palette.
void swap_with_zero(grit_work& w, int entry) {
    const auto n = static_cast<std::uint8_t>(entry);
    for (std::uint8_t& v : w.indices) v = v == 0 ? n : v == n ? 0 : v;
    if (static_cast<std::size_t>(entry) < w.palette.size()) std::swap(w.palette[0], w.palette[n]);
}

std::string hex2(int v) {
    char text[3];
    std::snprintf(text, sizeof text, "%02X", v & 0xFF);
    return text;
}

// Where slot 0 is transparent: the transparent color found (-gT), or the entry given (-pT).
void apply_transparency(const grit_settings& s, grit_work& w) {
    std::optional<int> entry = s.transparent_index;
    if (s.transparent && !entry && !w.reduced) entry = find_key_entry(w.palette, *s.transparent);
    if (entry && *entry != 0) swap_with_zero(w, *entry);
    if (s.transparent) {
        const color8 k = color_of_key(*s.transparent);
        w.transparency_line =
            "Transparent color : " + hex2(k.red) + "," + hex2(k.green) + "," + hex2(k.blue);
    } else if (s.alpha_bit) {
        w.transparency_line = "Alphabit on.";
    } else if (s.transparent_index) {
        w.transparency_line =
            "Transparent palette entry: " + std::to_string(*s.transparent_index) + ".";
    }
}

std::string refuse_depth(const grit_settings& s, const grit_source& source, int bpp) {
    if (bpp == 16 && !s.bitmap)
        return source.colors && s.bpp == 0
                   ? "\nA true-color picture's tiles need -gB4 or -gB8 (grit writes them as "
                     "16-bit values, which no GBA mode reads)"
                   : "\n-gB16 writes 16-bit bitmaps: give -gb, or -gB4 or -gB8 for tiles";
    if (source.colors && bpp < 4)
        return "\nA true-color picture is reduced to -gB4 or -gB8 (or -gB16 bitmaps), not to " +
               std::to_string(bpp) + " bits";
    return {};
}

// The depth, the area and the palette range of a source, and the area's pixels; false with the
// message that ends the run.
bool start_work(const grit_settings& s, const grit_source& source, prepared_work& p,
                std::vector<std::uint8_t>& pixels) {
    grit_work& w = p.work;
    w.bpp = s.bpp != 0 ? s.bpp : source.bits;
    if ((p.message = refuse_depth(s, source, w.bpp)); !p.message.empty()) return false;
    const area a = area_for(s, source);
    if (a.width <= 0 || a.height <= 0) {
        p.message = "\nThe area holds no pixel";
        return false;
    }
    if (static_cast<std::uint64_t>(a.width * a.height) > max_picture_pixels) {
        p.message = "\nOut of memory";
        return false;
    }
    w.width = static_cast<std::int32_t>(a.width);
    w.height = static_cast<std::int32_t>(a.height);
    // The palette range: start to end, at most the picture's colors (256 for true color).
    const int colors = source.colors ? 256 : static_cast<int>(source.palette.size());
    w.pal_start = std::clamp(s.pal_start, 0, 256);
    w.pal_end = std::clamp(s.pal_end.value_or(colors), 0, 256);
    if (w.pal_start > w.pal_end) std::swap(w.pal_start, w.pal_end);
    w.pal_end = std::min(w.pal_end, w.pal_start + colors);
    pixels = cut_area(source, a);
    return true;
}

// The palettes of indexed pictures merged as grit merges them: the first one's entry 0, then
// each color that a picture uses, in the order of the pictures and of their indices, once; every
// picture's indices moved to the merged palette. The message when more than 256 colors result.
std::string merge_palettes(std::vector<grit_work>& works, std::vector<color8>& merged) {
    merged.assign(1, works[0].palette.empty() ? color8{} : works[0].palette[0]);
    for (grit_work& w : works) {
        std::array<bool, 256> used{};
        for (const std::uint8_t v : w.indices) used[v] = true;
        std::array<std::uint8_t, 256> moved{};
        for (std::size_t i = 0; i < used.size(); ++i) {
            if (!used[i]) continue;
            const color8 c = i < w.palette.size() ? w.palette[i] : color8{};
            auto at = std::find(merged.begin(), merged.end(), c);
            if (at == merged.end()) {
                if (merged.size() == color_table_entries)
                    return "\n-pS: the pictures use more than 256 colors together";
                at = merged.insert(merged.end(), c);
            }
            moved[i] = static_cast<std::uint8_t>(at - merged.begin());
        }
        for (std::uint8_t& v : w.indices) v = moved[v];
    }
    return {};
}

} // namespace

prepared_work prepare_grit_work(const grit_settings& s, const grit_source& source) {
    prepared_work p;
    std::vector<std::uint8_t> pixels;
    if (!start_work(s, source, p, pixels)) return p;
    grit_work& w = p.work;
    if (w.bpp == 16) {
        w.colors = to_16_bits(s, source, pixels);
        apply_transparency(s, w);
        return p;
    }
    if (source.colors) {
        const true_color_area area{w.width, w.height, pixels};
        reduced_colors r = reduce_true_colors(s, {&area, 1}, w.bpp, w.pal_start, w.pal_end);
        if (!r.message.empty()) {
            p.message = r.message;
            return p;
        }
        w.indices = std::move(r.indices[0]);
        w.palette = std::move(r.palette);
        w.reduced = true;
    } else {
        w.indices = pixels;
        w.palette = source.palette;
    }
    apply_transparency(s, w);
    return p;
}

prepared_works prepare_shared_works(const grit_settings& s, std::span<const grit_source> sources) {
    prepared_works shared;
    std::vector<std::vector<std::uint8_t>> pixels(sources.size());
    for (std::size_t i = 0; i < sources.size(); ++i) {
        prepared_work p;
        if (!start_work(s, sources[i], p, pixels[i])) {
            shared.message = p.message;
            return shared;
        }
        if (p.work.bpp == 16 || sources[i].colors != sources[0].colors) {
            shared.message = p.work.bpp == 16
                                 ? "\n-pS and -gS share a palette: not with 16-bit bitmaps"
                                 : "\n-pS and -gS share a palette between indexed pictures, or "
                                   "between true-color ones, not both";
            return shared;
        }
        shared.works.push_back(std::move(p.work));
    }
    std::vector<grit_work>& works = shared.works;
    shared.pal_start = works[0].pal_start;
    shared.pal_end = works[0].pal_end;
    if (sources[0].colors) {
        std::vector<true_color_area> areas;
        for (std::size_t i = 0; i < works.size(); ++i)
            areas.push_back({works[i].width, works[i].height, pixels[i]});
        reduced_colors r =
            reduce_true_colors(s, areas, works[0].bpp, shared.pal_start, shared.pal_end);
        if (!r.message.empty()) {
            shared.message = r.message;
            return shared;
        }
        for (std::size_t i = 0; i < works.size(); ++i) {
            works[i].indices = std::move(r.indices[i]);
            works[i].palette = r.palette;
            works[i].reduced = true;
            apply_transparency(s, works[i]);
        }
        shared.palette = works[0].palette; // every work keeps it too, to settle its tiles by
        return shared;
    }
    for (std::size_t i = 0; i < works.size(); ++i) {
        works[i].indices = std::move(pixels[i]);
        works[i].palette = sources[i].palette;
        apply_transparency(s, works[i]);
    }
    shared.message = merge_palettes(works, shared.palette);
    shared.pal_start = 0;
    shared.pal_end = static_cast<int>(shared.palette.size());
    shared.palette.resize(color_table_entries);
    for (grit_work& w : works) w.palette = shared.palette;
    return shared;
}

} // namespace vardel
