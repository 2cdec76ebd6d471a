// console_frame CORE ROM [FRAMES] [--bmp OUT.bmp] [--option KEY=VALUE]...: runs a ROM headless on
// a libretro core (a path, or a name in Debian's core folder) for FRAMES frames (60 unless
// given) and writes the last frame as a 24-bit BMP; prints the frame's size and the core's
// warnings.
#include "consoles/libretro_runner.h"
#include "support/fixtures.h"

#include <iostream>

int main(int argc, char** argv) {
    using namespace vardel::test;
    std::string core_path, rom_path, bmp_path;
    int frames = 60;
    core_settings settings;
    for (int i = 1; i < argc; ++i) {
        const std::string arg = argv[i];
        if (arg == "--bmp" && i + 1 < argc) {
            bmp_path = argv[++i];
        } else if (arg == "--option" && i + 1 < argc) {
            const std::string option = argv[++i];
            const std::size_t equals = option.find('=');
            settings.options.emplace_back(option.substr(0, equals),
                                          equals == std::string::npos ? ""
                                                                      : option.substr(equals + 1));
        } else if (core_path.empty()) {
            core_path = arg.find('/') == std::string::npos
                            ? std::string(debian_core_directory) + "/" + arg + "_libretro.so"
                            : arg;
        } else if (rom_path.empty()) {
            rom_path = arg;
        } else {
            frames = std::stoi(arg);
        }
    }
    if (rom_path.empty()) {
        std::cerr
            << "usage: console_frame CORE ROM [FRAMES] [--bmp OUT.bmp] [--option KEY=VALUE]...\n";
        return 2;
    }
    std::string error;
    core_handle core = start_core(core_path, rom_path, settings, error);
    if (!core) {
        std::cerr << error << "\n";
        return 1;
    }
    run_frames(*core, frames);
    const core_frame& frame = read_frame(*core);
    std::cout << describe_core(*core) << ": " << frame.width << "x" << frame.height << "\n";
    if (!bmp_path.empty())
        write_file(bmp_path,
                   encode_bmp24(make_picture(frame.width, frame.height, [&](int x, int y) {
                       const std::uint8_t* p = frame.at(x, y);
                       return rgb8{p[2], p[1], p[0]};
                   })));
    std::cerr << read_warnings(*core);
    return 0;
}
