// Sprites: how close each frame of a sheet comes, without and with --refine, and what it costs.
#include "bench.h"
#include "bitmap/bitmap.h"

#include <iostream>
#include <optional>
#include <sstream>

namespace vardel::bench {
namespace {

namespace fs = std::filesystem;

// A picture's pixels at the GBA's 5-bit levels, rows from the top; `clear` marks those whose
// alpha is below 128.
struct levels5 {
    int width = 0, height = 0;
    // Row by row without padding, so pixel (x, y) is entry y * width + x, here and in `clear`
    // alike. The three values keep the bitmap's order: blue, green, red.
    std::vector<std::array<int, 3>> pixels;
    std::vector<bool> clear;
};

// Reads the source sheet and the program's output alike, so that both are cut to 5 bits in the
// same way before they are compared. Empty where read_bitmap reports an error; its messages are
// dropped.
std::optional<levels5> read_levels(const fs::path& file) {
    bitmap image;
    std::ostringstream messages;
    if (read_bitmap(file.string(), image, messages) != 0) return std::nullopt;
    const BITMAPINFOHEADER& ih = image.info_header;
    levels5 l{ih.biWidth, ih.biHeight, {}, {}};
    const int bytes = ih.biBitCount / 8;
    const std::size_t stride = row_stride_for(ih.biWidth, ih.biBitCount);
    for (int y = 0; y < ih.biHeight; ++y)
        for (int x = 0; x < ih.biWidth; ++x) {
            // Bitmap rows are stored from the bottom up: in a picture 128 high, y = 0 takes stored
            // row 127. The stride, not width times bytes, steps between rows because it includes
            // their padding.
            const std::uint8_t* p = image.pixels.data() +
                                    static_cast<std::size_t>(ih.biHeight - 1 - y) * stride +
                                    static_cast<std::size_t>(x * bytes);
            // An 8-bit pixel is an index into the color table of 4-byte entries: index 5 moves p
            // to byte 20. From here on p points at blue, green and red at every depth.
            if (bytes == 1) p = image.color_table.data() + 4 * std::size_t{*p};
            l.pixels.push_back({p[0] >> 3, p[1] >> 3, p[2] >> 3});
            // Only 32-bit pixels carry alpha; at other depths every pixel counts as opaque.
            l.clear.push_back(bytes == 4 && p[3] < 128);
        }
    return l;
}

struct sheet_mode {
    std::string sheet; // in the bundled pictures
    int frame_width, frame_height;
    std::string mode; // pal_cnt pal_size
};

// The PSNR of every frame over its opaque pixels, as format_psnr gives it.
std::vector<std::string> measure_frames(const levels5& source, const levels5& shown,
                                        const sheet_mode& m, int& exact) {
    std::vector<std::string> psnr;
    exact = 0;
    // Only whole frames are measured, as many as fit into the shown picture: 256x128 in frames of
    // 64x64 gives 4 across and 2 down. The source is indexed by its own width but with the same x
    // and y, so it must be at least as large.
    for (int fy = 0; fy + m.frame_height <= shown.height; fy += m.frame_height)
        for (int fx = 0; fx + m.frame_width <= shown.width; fx += m.frame_width) {
            std::uint64_t error = 0, opaque = 0;
            for (int y = fy; y < fy + m.frame_height; ++y)
                for (int x = fx; x < fx + m.frame_width; ++x) {
                    const std::size_t s = static_cast<std::size_t>(y * source.width + x);
                    // The source alone decides what is opaque; what the output shows at a clear
                    // pixel does not count.
                    if (source.clear[s]) continue;
                    ++opaque;
                    for (int c = 0; c < 3; ++c) {
                        const int d = source.pixels[s][static_cast<std::size_t>(c)] -
                                      shown.pixels[static_cast<std::size_t>(y * shown.width + x)]
                                                  [static_cast<std::size_t>(c)];
                        error += static_cast<std::uint64_t>(d * d);
                    }
                }
            // A frame without opaque pixels has no error either and counts as exact, which also
            // keeps a zero error out of measure_psnr's division.
            exact += error == 0;
            // One level off in all channels of every opaque pixel gives an error of 3 per pixel,
            // thus 10 * log10(65025 / 64), printed as 30.1.
            psnr.push_back(error == 0
                               ? "exact"
                               : format("%.1f", measure_psnr(error, static_cast<double>(opaque))));
        }
    return psnr;
}

std::string join(const std::vector<std::string>& texts) {
    std::string text;
    for (const std::string& t : texts) text += (text.empty() ? "" : " ") + t;
    return text;
}

} // namespace

bool print_sprite_report(const fs::path& bundled, const bench_setup& setup) {
    const std::vector<sheet_mode> modes = {
        {"sheet_photo", 64, 64, "4 0"},    {"sheet_photo", 32, 32, "16 0"},
        {"sheet_photo", 64, 64, "1 256"},  {"sheet_pixelart", 32, 32, "4 0"},
        {"sheet_pixelart", 16, 16, "3 0"}, {"sheet_pixelart", 32, 32, "3 0"},
        {"sheet_pixelart", 32, 32, "2 0"},
    };
    std::cout << "\nSprites: the bundled sheets of 8 frames (sheet_photo 256x128, sheet_pixelart "
                 "128x64) converted with --sprites, the PSNR of every frame over its opaque "
                 "pixels on the GBA's 5-bit levels, left to right and top to bottom, without and "
                 "with --refine; exact: frames shown without error; ms: the run's median.\n\n"
              << "| sheet | frames | mode | refine | PSNR per frame (dB) | exact | ms |\n"
              << "|---|---|---|---|---|---|---|\n";
    bool ok = true;
    for (const sheet_mode& m : modes) {
        const fs::path file = bundled / (m.sheet + ".png");
        const std::optional<levels5> source = read_levels(file);
        if (!source) {
            std::cerr << "cannot read " << file << "\n";
            return false;
        }
        const std::string shape =
            std::to_string(m.frame_width) + "x" + std::to_string(m.frame_height);
        for (const bool refine : {false, true}) {
            // The name leaves out the mode, so modes of the same sheet and shape overwrite each
            // other's output; it must be read before the next one runs.
            const fs::path out = setup.work / (m.sheet + "_" + shape + (refine ? "_refined" : ""));
            std::vector<std::string> args{"--sprites=" + shape};
            if (refine) args.push_back("--refine");
            // The program takes the two numbers as separate arguments: "16 0" becomes "16" and
            // "0".
            const std::size_t space = m.mode.find(' ');
            args.insert(args.end(), {m.mode.substr(0, space), m.mode.substr(space + 1),
                                     file.string(), out.string()});
            const process_times t = time_process(setup.benchmark, setup.program, args, 5);
            const std::optional<levels5> shown = read_levels(out.string() + ".bmp");
            // A readable picture is not enough, as it may remain from an earlier mode; the run
            // itself must have succeeded too. A failure costs this row and the result, but the
            // other rows still follow.
            if (!t.ok || !shown) {
                std::cerr << m.sheet << " " << m.mode << ": the run failed\n";
                ok = false;
                continue;
            }
            int exact = 0;
            const std::vector<std::string> psnr = measure_frames(*source, *shown, m, exact);
            std::cout << "| " << m.sheet << " | " << shape << " | " << m.mode << " | "
                      << (refine ? "yes" : "no") << " | " << join(psnr) << " | " << exact << "/"
                      << psnr.size() << " | " << format_ms(t.median_ms) << " |\n";
            // Each of these frames fits one of the palettes: --refine must show them all exactly.
            if (refine && m.sheet == "sheet_pixelart" && m.mode != "2 0" &&
                exact != static_cast<int>(psnr.size())) {
                std::cerr << m.sheet << " " << m.mode << ": frames that fit not shown exactly\n";
                ok = false;
            }
        }
    }
    return ok;
}

} // namespace vardel::bench
