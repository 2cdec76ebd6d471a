// gba_frame ROM OUT.bmp [FRAMES [X Y]]: runs a GBA ROM headless on mGBA for FRAMES frames (4 by
// default), scrolled to X, Y on BG0 when given, and writes the last frame as a 24-bit BMP.
#include "gba/run_rom.h"
#include "support/fixtures.h"

#include <cstdlib>
#include <iostream>

int main(int argc, char** argv) {
    using namespace vardel::test;
    if (argc != 3 && argc != 4 && argc != 6) {
        std::cerr << "usage: gba_frame ROM OUT.bmp [FRAMES [X Y]]\n";
        return 2;
    }
    std::string error;
    rom_handle rom = start_rom(argv[1], error);
    if (!rom) {
        std::cerr << error << "\n";
        return 1;
    }
    run_frames(*rom, argc >= 4 ? std::atoi(argv[3]) : 4);
    if (argc == 6) {
        write_bus16(*rom, 0x04000010, static_cast<std::uint16_t>(std::atoi(argv[4])));
        write_bus16(*rom, 0x04000012, static_cast<std::uint16_t>(std::atoi(argv[5])));
        run_frames(*rom, 1);
    }
    const std::vector<std::uint32_t> frame = read_frame(*rom);
    const picture shown = make_picture(gba_width, gba_height, [&](int x, int y) {
        const std::uint32_t c = frame[static_cast<std::size_t>(y * gba_width + x)];
        const auto widen = [](std::uint32_t v) {
            return static_cast<std::uint8_t>(v << 3 | v >> 2);
        };
        return rgb8{widen(c >> 10 & 31), widen(c >> 5 & 31), widen(c & 31)};
    });
    write_file(argv[2], encode_bmp24(shown));
    std::cerr << read_warnings(*rom);
    return 0;
}
