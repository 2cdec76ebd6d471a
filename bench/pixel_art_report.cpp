// Pixel art and tile budgets: what --refine makes of pictures that fit the palettes and how
// often their packing is found, how many tiles ordered dithering keeps for -d, and the quality
// and time of --max-tiles.
#include "bench.h"
#include "pack/pack.h"
#include "raw/raw.h"
#include "refine/refine.h"

#include <chrono>
#include <iostream>
#include <set>

namespace vardel::bench {
namespace {

namespace fs = std::filesystem;

// Colors each pixel from the palette its tile was assigned to, tile_groups[t] picking the palette
// and the pixel's index the slot. Slot 0 gets that palette's own color here; shown_on_gba corrects
// this where the backdrop covers it.
std::vector<tile_pixels> shown_tiles(const converted_picture& d) {
    std::vector<tile_pixels> shown(d.tiles.index_tiles.size());
    for (std::size_t t = 0; t < shown.size(); ++t)
        for (std::size_t o = 0; o < pixels_per_tile; ++o)
            shown[t][o] =
                d.tiles.groups
                    .palette_set[d.tiles.groups.tile_groups[t]][d.tiles.index_tiles[t][o]];
    return shown;
}

// What the GBA shows of `d`: in the layouts where it shows the backdrop in every slot 0,
// palette 0's slot 0 there.
std::vector<tile_pixels> shown_on_gba(const converted_picture& d, int pal_size) {
    std::vector<tile_pixels> shown = shown_tiles(d);
    if (!shows_backdrop_in_slot_zero(pal_size)) return shown;
    // The test is on the index, not the color, so a pixel in another slot that happens to hold the
    // same color stays as it is. The replacement is one color for the whole picture, whichever
    // palette the tile uses.
    for (std::size_t t = 0; t < shown.size(); ++t)
        for (std::size_t o = 0; o < pixels_per_tile; ++o)
            if (d.tiles.index_tiles[t][o] == 0) shown[t][o] = d.tiles.groups.palette_set[0][0];
    return shown;
}

// The picture's distinct tiles, equal or mirrored ones counted once, as -d would keep them.
std::size_t count_distinct_tiles(std::span<const tile_pixels> tile_set) {
    // Each tile is reduced to one key of 192 bytes, 3 for each of its 64 pixels, and the set drops
    // the repeats.
    std::set<std::array<std::uint8_t, 3 * pixels_per_tile>> kinds;
    for (const tile_pixels& t : tile_set) {
        // The key is the smallest, byte by byte, of the tile's four mirrored forms. A tile and its
        // mirror images have the same four forms between them, so they arrive at the same key and
        // count once.
        std::array<std::uint8_t, 3 * pixels_per_tile> least{};
        // Bit 0 of f mirrors left to right, bit 1 top to bottom. With f = 3, o = 0 reads x = 7 and
        // y = 7, the tile's last pixel; with f = 0 the tile is read as it is.
        for (int f = 0; f < 4; ++f) {
            std::array<std::uint8_t, 3 * pixels_per_tile> form;
            for (std::size_t o = 0; o < pixels_per_tile; ++o) {
                const std::size_t x = (f & 1) != 0 ? 7 - o % 8 : o % 8;
                const std::size_t y = (f & 2) != 0 ? 7 - o / 8 : o / 8;
                const color6 c = t[y * 8 + x];
                form[3 * o] = c.blue;
                form[3 * o + 1] = c.green;
                form[3 * o + 2] = c.red;
            }
            // The first form must be taken unconditionally: least starts as all zeros, and no form
            // compares below that, so without the f == 0 test every tile would get the same key.
            if (f == 0 || form < least) least = form;
        }
        kinds.insert(least);
    }
    return kinds.size();
}

// A picture as read from its file, whole and cut into tiles. Conversions are given a copy of
// image, so one loaded picture can be converted several times and its size read afterwards.
struct loaded_picture {
    bitmap image;
    std::vector<tile_pixels> tile_set;
};

// The result points into the caller's vector and is valid only while that vector is unchanged;
// null means that no picture has the name.
const quality_picture* find_picture(const std::vector<quality_picture>& pictures,
                                    const std::string& name) {
    for (const quality_picture& p : pictures)
        if (p.name == name) return &p;
    return nullptr;
}

// Palette count and then size, the order in which the program takes them as arguments, so the text
// can also be shown as part of a command line.
std::string mode_text(run_mode mode) {
    return std::to_string(mode.pal_cnt) + " " + std::to_string(mode.pal_size);
}

std::string method_name(dither_method m) {
    return m == dither_method::ordered ? "ordered"
           : m == dither_method::none  ? "none"
                                       : "diffusion";
}

// Pictures made to fit: each picture converted without --refine in every mode and every
// dithering, what the GBA shows of its output taken as the picture, and the packing looked for
// as --refine does.
bool print_packing_rates(const std::vector<quality_picture>& pictures) {
    std::cout << "\nExact palettes for pictures made to fit: each picture converted in the mode "
                 "(16 0, 8 0, 4 16, 16 8, 8 32, 4 64, 2 128) with each dithering (diffusion, "
                 "ordered, none), what the GBA shows of its output packed again into the same "
                 "palettes, as --refine does first. Packed: outputs whose packing was found; ms: "
                 "the longest packing.\n\n"
              << "| picture | packed | ms |\n|---|---|---|\n";
    std::size_t packed_in_all = 0, tried_in_all = 0;
    for (const quality_picture& p : pictures) {
        loaded_picture l;
        if (!read_tiles(p.file, l.tile_set, l.image)) {
            std::cerr << p.name << ": cannot read " << p.file << "\n";
            return false;
        }
        // 16384 tiles are 1024 by 1024 pixels. A larger picture gets no row and adds nothing to
        // the totals.
        if (l.tile_set.size() > 16384) continue; // the packing is timed on the large ones below
        std::size_t packed = 0, tried = 0;
        double longest = 0;
        // Seven modes with three ditherings make 21 tries for each picture.
        for (const run_mode mode :
             {run_mode{16, 0}, run_mode{8, 0}, run_mode{4, 16}, run_mode{16, 8}, run_mode{8, 32},
              run_mode{4, 64}, run_mode{2, 128}})
            for (const dither_method m :
                 {dither_method::diffusion, dither_method::ordered, dither_method::none}) {
                conversion_choices choices;
                choices.dither = m;
                // The picture to pack comes from a conversion in this very mode, so its colors
                // already fit such palettes. A packing that is not found is therefore a miss of
                // the search, not a picture that cannot be packed.
                const std::vector<tile_pixels> fit = shown_on_gba(
                    convert_picture(bitmap{l.image}, mode.pal_cnt, mode.pal_size, choices),
                    mode.pal_size);
                // The clock starts after the conversion, so the time covers the packing alone.
                const auto start = std::chrono::steady_clock::now();
                const bool found =
                    pack_exact_palettes({fit, {}}, mode.pal_cnt, mode.pal_size).has_value();
                longest = std::max(longest, std::chrono::duration<double, std::milli>(
                                                std::chrono::steady_clock::now() - start)
                                                .count());
                ++tried;
                // A miss is named on the error stream and lowers the rate, but does not make the
                // report fail; only an unreadable picture returns false.
                if (found) {
                    ++packed;
                } else {
                    std::cerr << p.name << " " << mode_text(mode) << " " << method_name(m)
                              << ": no packing found\n";
                }
            }
        std::cout << "| " << p.name << " | " << packed << " of " << tried << " | "
                  << format_ms(longest) << " |" << std::endl;
        packed_in_all += packed;
        tried_in_all += tried;
    }
    std::cout << "| all | " << packed_in_all << " of " << tried_in_all << " | |" << std::endl;
    return true;
}

// One run of the program with `args` on `picture`, timed, and its output file `extension`
// compared with `expected`. Empty when it fails.
std::optional<process_times> run_checked(const bench_setup& setup, std::vector<std::string> args,
                                         const loaded_picture& l, const fs::path& picture,
                                         const std::string& extension,
                                         const std::vector<std::uint8_t>& expected) {
    const fs::path out = setup.work / "pixel_art";
    // The output is given without an extension; the file to compare is then looked for under this
    // name with `extension` added.
    args.insert(args.end(), {picture.string(), out.string()});
    // Widened to 64 bits before the multiplication, so that the product is not limited to the
    // range of the header's fields.
    const std::int64_t pixels =
        std::int64_t{l.image.info_header.biWidth} * l.image.info_header.biHeight;
    const process_times t =
        time_process(setup.benchmark, setup.program, args, runs_for_pixels(pixels, 7, 3));
    // A time counts only when the file holds exactly the bytes made in this process. That lets the
    // callers measure quality on their own conversion and report it as the program's.
    if (!t.ok || read_file(out.string() + extension) != expected) return std::nullopt;
    return t;
}

// One line of the table with its texts already formatted. met starts false, so a target counts as
// reached only when a row says so.
struct target_row {
    std::string picture, arguments, result, target;
    double ms = 0;
    bool met = false;
};

void print_row(const target_row& r) {
    std::cout << "| " << r.picture << " | `" << r.arguments << "` | " << r.result << " | "
              << format_ms(r.ms) << " | " << r.target << (r.met ? " met" : " **missed**") << " |"
              << std::endl;
}

// What the program writes for -d in the 4-bit layout, made in this process.
std::vector<std::uint8_t> deduplicated_gfx(const converted_picture& d, int pal_size) {
    return encode_deduplicated(d.tiles, slots_for_pal_size(pal_size)).raw.gfx;
}

// The picture with --refine in `mode`, as the GBA shows it.
std::optional<target_row> exact_row(const quality_picture& p, const bench_setup& setup,
                                    run_mode mode) {
    loaded_picture l;
    if (!read_tiles(p.file, l.tile_set, l.image)) return std::nullopt;
    conversion_choices choices;
    choices.refine = true;
    // The choices here and the arguments below must describe the same conversion, or the
    // comparison in run_checked fails and the row is reported as a failure.
    const converted_picture d =
        convert_picture(bitmap{l.image}, mode.pal_cnt, mode.pal_size, choices);
    const std::vector<std::string> args{"--refine", std::to_string(mode.pal_cnt),
                                        std::to_string(mode.pal_size)};
    const std::optional<process_times> t = run_checked(
        setup, args, l, p.file, ".bmp",
        encode_bitmap(d.tiles, d.tiles_x, d.tiles_y, slots_for_pal_size(mode.pal_size)));
    if (!t) return std::nullopt;
    // The target is an error of exactly 0 over all pixels, not a high PSNR: a single differing
    // color misses it.
    const std::uint64_t error = error_between(l.tile_set, shown_on_gba(d, mode.pal_size));
    return target_row{p.name,
                      "--refine " + mode_text(mode),
                      format_psnr(error, l.tile_set.size()),
                      "exact on the GBA",
                      t->median_ms,
                      error == 0};
}

// Compares the tiles kept after ordered dithering with the distinct tiles the source had:
// dithering must not add kinds of tiles. The count with diffusion is printed beside it and has no
// say in the verdict.
std::optional<target_row> ordered_row(const quality_picture& p, const bench_setup& setup) {
    loaded_picture l;
    if (!read_tiles(p.file, l.tile_set, l.image)) return std::nullopt;
    conversion_choices choices;
    choices.dither = dither_method::ordered;
    const converted_picture d = convert_picture(bitmap{l.image}, 16, 0, choices);
    const std::vector<std::uint8_t> gfx = deduplicated_gfx(d, 0);
    const std::optional<process_times> t =
        run_checked(setup, {"-d", "--dither=ordered", "16", "0"}, l, p.file, ".gfx", gfx);
    if (!t) return std::nullopt;
    // A 4-bit tile takes 64 pixels of half a byte, 32 bytes, so 32768 bytes of graphics are 1024
    // tiles.
    const std::size_t kept = gfx.size() / 32, source = count_distinct_tiles(l.tile_set);
    // This conversion is made only in this process; the program is neither run nor timed for it.
    const std::size_t diffused =
        deduplicated_gfx(convert_picture(bitmap{l.image}, 16, 0), 0).size() / 32;
    return target_row{p.name,
                      "-d --dither=ordered 16 0",
                      std::to_string(kept) + " tiles kept (" + std::to_string(diffused) +
                          " with diffusion)",
                      "at most the " + std::to_string(source) + " distinct tiles of the picture",
                      t->median_ms,
                      kept <= source};
}

// Converts the picture with and without the tile budget, but times and checks the program only
// with it. most_ms is the limit in milliseconds, which the median must stay strictly under.
std::optional<target_row> budget_row(const quality_picture& p, const bench_setup& setup,
                                     double most_ms) {
    loaded_picture l;
    if (!read_tiles(p.file, l.tile_set, l.image)) return std::nullopt;
    const converted_picture unbudgeted = convert_picture(bitmap{l.image}, 16, 0);
    conversion_choices choices;
    // Has to agree with the 1024 written in the arguments below, since both conversions must give
    // the same bytes.
    choices.budget.max_tiles = map_tile_limit;
    const converted_picture d = convert_picture(bitmap{l.image}, 16, 0, choices);
    const std::vector<std::uint8_t> gfx = deduplicated_gfx(d, 0);
    const std::optional<process_times> t =
        run_checked(setup, {"-d", "--max-tiles=1024", "16", "0"}, l, p.file, ".gfx", gfx);
    if (!t) return std::nullopt;
    const std::size_t tiles = l.tile_set.size();
    const std::uint64_t error = error_between(l.tile_set, shown_tiles(d));
    // Read back from the printed text, so the verdict rests on the rounded figure that the reader
    // sees in the row.
    const double psnr = std::stod(format_psnr(error, tiles));
    // Only this picture has a floor for quality as well as a time limit. Its target text names 2 s
    // literally, so it must be edited along with the limit passed in as most_ms.
    const bool photo512 = p.name == "photo512";
    return target_row{p.name,
                      "-d --max-tiles=1024 16 0",
                      format_psnr(error, tiles) + " dB, " + std::to_string(gfx.size() / 32) +
                          " tiles kept of " +
                          std::to_string(deduplicated_gfx(unbudgeted, 0).size() / 32) + " (" +
                          format_psnr(error_between(l.tile_set, shown_tiles(unbudgeted)), tiles) +
                          " dB without the budget)",
                      photo512 ? "at least 27.0 dB in under 2 s"
                               : "in under " + format("%.0f", most_ms / 1000) + " s",
                      t->median_ms,
                      t->median_ms < most_ms && (!photo512 || psnr >= 27.0)};
}

} // namespace

// Prints the target rows and then the packing rates. Returns false when a row missed its target, a
// run failed or the packing report could not read a picture.
bool print_pixel_art_report(const std::vector<quality_picture>& pictures,
                            const bench_setup& setup) {
    std::cout
        << "\nPixel art and tile budgets. Result: PSNR in dB of what the GBA shows against "
           "the picture (5-bit levels) or the tiles -d keeps; ms: the program as a whole, the "
           "median of several runs; target: what the program must reach.\n\n"
        << "| picture | arguments | result | ms | target |\n|---|---|---|---|---|\n";
    bool ok = true;
    // A failed row leaves no line in the table, only a message, and the remaining rows are still
    // made.
    const auto add = [&](const std::optional<target_row>& row, const std::string& name) {
        if (!row) {
            std::cerr << name << ": the program failed or wrote another output than made here\n";
            ok = false;
            return;
        }
        print_row(*row);
        ok = ok && row->met;
    };
    // A picture absent from the list is passed over without failing the report, so a run on a
    // selection of pictures still works.
    if (const quality_picture* art = find_picture(pictures, "pixelart8")) {
        for (const run_mode mode : {run_mode{16, 0}, run_mode{8, 16}, run_mode{16, 16}})
            add(exact_row(*art, setup, mode), art->name);
        add(ordered_row(*art, setup), art->name);
    }
    if (const quality_picture* photo = find_picture(pictures, "photo512"))
        add(budget_row(*photo, setup, 2000), photo->name);
    if (const quality_picture* photo = find_picture(pictures, "photo2048"))
        add(budget_row(*photo, setup, 10000), photo->name);
    // The packing report stands left of && so that it is printed even when a target above was
    // missed.
    return print_packing_rates(pictures) && ok;
}

} // namespace vardel::bench
