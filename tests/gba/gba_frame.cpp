// gba_frame ROM [--at X Y] [--bmp OUT.bmp] [--psnr PICTURE]: runs a GBA ROM headless on mGBA until
// it shows a background, scrolled to X, Y on BG0 when asked; writes the frame as a 24-bit BMP,
// and prints the PSNR of the frame against the top-left 240x160 of PICTURE (5-bit levels, a step
// of 8 to a peak of 255, as the benchmark counts).
#include "bitmap/bitmap.h"
#include "gba/run_rom.h"
#include "support/fixtures.h"
#include "tiles/tiles.h"

#include <cmath>
#include <cstdio>
#include <iostream>
#include <sstream>

namespace {

using namespace vardel;

// The PSNR of the frame against the picture's first 240x160 pixels, or a message.
std::string measure_psnr(const std::vector<std::uint32_t>& frame, const std::string& file) {
    bitmap image;
    std::ostringstream messages;
    if (read_bitmap(file, image, messages) != 0) return "cannot read " + file;
    const std::int32_t tiles_x = image.info_header.biWidth / tile_size;
    const std::vector<tile_pixels> tiles =
        cut_tiles(image.pixels, image.info_header, image.color_table);
    if (tiles_x < test::gba_width / tile_size ||
        static_cast<std::int32_t>(tiles.size()) / tiles_x < test::gba_height / tile_size)
        return "the picture is smaller than the screen";
    std::uint64_t error = 0;
    for (int y = 0; y < test::gba_height; ++y)
        for (int x = 0; x < test::gba_width; ++x) {
            const color6 c = tiles[static_cast<std::size_t>(y / 8 * tiles_x + x / 8)]
                                  [static_cast<std::size_t>(y % 8 * 8 + x % 8)];
            const std::uint32_t shown = frame[static_cast<std::size_t>(y * test::gba_width + x)];
            const int d[3] = {(c.red >> 1) - static_cast<int>(shown & 31),
                              (c.green >> 1) - static_cast<int>(shown >> 5 & 31),
                              (c.blue >> 1) - static_cast<int>(shown >> 10 & 31)};
            for (const int v : d) error += static_cast<std::uint64_t>(v * v);
        }
    if (error == 0) return "exact";
    char text[32];
    std::snprintf(text, sizeof text, "%.2f",
                  10 * std::log10(255.0 * 255.0 * 3 * test::gba_width * test::gba_height /
                                  (64.0 * static_cast<double>(error))));
    return text;
}

} // namespace

int main(int argc, char** argv) {
    using namespace vardel::test;
    std::string rom_file, bmp_file, picture_file;
    int x = -1, y = -1;
    for (int i = 1; i < argc; ++i) {
        const std::string arg = argv[i];
        if (arg == "--at" && i + 2 < argc) {
            x = std::stoi(argv[++i]);
            y = std::stoi(argv[++i]);
        } else if (arg == "--bmp" && i + 1 < argc) {
            bmp_file = argv[++i];
        } else if (arg == "--psnr" && i + 1 < argc) {
            picture_file = argv[++i];
        } else if (rom_file.empty() && !arg.starts_with("--")) {
            rom_file = arg;
        } else {
            rom_file.clear();
            break;
        }
    }
    if (rom_file.empty()) {
        std::cerr << "usage: gba_frame ROM [--at X Y] [--bmp OUT.bmp] [--psnr PICTURE]\n";
        return 2;
    }
    std::string error;
    rom_handle rom = start_rom(rom_file, error);
    if (!rom || !run_until_shown(*rom)) {
        std::cerr << (rom ? "the program shows nothing" : error) << "\n";
        return 1;
    }
    if (x >= 0) {
        write_bus16(*rom, 0x04000010, static_cast<std::uint16_t>(x));
        write_bus16(*rom, 0x04000012, static_cast<std::uint16_t>(y));
        run_frames(*rom, 1);
    }
    const std::vector<std::uint32_t> frame = read_frame(*rom);
    if (!bmp_file.empty()) {
        const auto widen = [](std::uint32_t v) {
            return static_cast<std::uint8_t>(v << 3 | v >> 2);
        };
        write_file(bmp_file, encode_bmp24(make_picture(gba_width, gba_height, [&](int px, int py) {
                       const std::uint32_t c = frame[static_cast<std::size_t>(py * gba_width + px)];
                       return rgb8{widen(c >> 10 & 31), widen(c >> 5 & 31), widen(c & 31)};
                   })));
    }
    if (!picture_file.empty()) std::cout << measure_psnr(frame, picture_file) << "\n";
    std::cerr << read_warnings(*rom);
    return 0;
}
