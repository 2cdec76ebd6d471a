// The ROM runner on libmgba.
#include "gba/run_rom.h"

// libmgba's headers read its build flags first.
#include <mgba/flags.h>

#include <mgba-util/vfs.h>
#include <mgba/core/config.h>
#include <mgba/core/core.h>
#include <mgba/core/log.h>

#include <cstdarg>
#include <cstdio>

namespace vardel::test {

// The core draws straight into `frame` through the pointer start_rom hands it, so the vector must
// keep its size and outlive the core. `core` stays null until a core has been found for the file.
struct running_rom {
    mCore* core = nullptr;
    std::vector<color_t> frame = std::vector<color_t>(gba_width * gba_height);
};

namespace {

// mGBA's messages go to one logger for the process; the tests run one ROM at a time.
std::string warnings;

// `level` is one bit of a mask, so a single test picks out the levels kept. vsnprintf cuts a
// message longer than 511 characters instead of overrunning `text`.
void keep_warnings(mLogger*, int category, mLogLevel level, const char* format, va_list args) {
    if ((level & (mLOG_FATAL | mLOG_ERROR | mLOG_WARN | mLOG_GAME_ERROR)) == 0) return;
    char text[512];
    std::vsnprintf(text, sizeof text, format, args);
    warnings += std::string(mLogCategoryName(category)) + ": " + text + "\n";
}

mLogger logger{keep_warnings, nullptr};

} // namespace

// A null core means that start_rom gave up before the core was initialized. The configuration lies
// inside the core, which deinit frees, so it has to be released first.
void rom_closer::operator()(running_rom* rom) const {
    if (rom->core) {
        mCoreConfigDeinit(&rom->core->config);
        rom->core->deinit(rom->core);
    }
    delete rom;
}

rom_handle start_rom(const std::string& path, std::string& error) {
    mLogSetDefaultLogger(&logger);
    warnings.clear();
    rom_handle rom(new running_rom);
    VFile* file = VFileOpen(path.c_str(), O_RDONLY);
    if (!file) {
        error = "cannot open " + path;
        return nullptr;
    }
    rom->core = mCoreFindVF(file);
    if (!rom->core || !rom->core->init(rom->core)) {
        // Until loadROM takes it, the file is closed here. Clearing `core` keeps rom_closer from
        // calling deinit on a core that never came up.
        file->close(file);
        rom->core = nullptr;
        error = "mGBA does not take " + path + " for a ROM";
        return nullptr;
    }
    // No configuration is read from the user's files: the defaults, no BIOS file.
    mCoreInitConfig(rom->core, nullptr);
    // The stride counts pixels, not bytes.
    rom->core->setVideoBuffer(rom->core, rom->frame.data(), gba_width);
    if (!rom->core->loadROM(rom->core, file)) { // the core owns the file from here
        error = "mGBA cannot load " + path;
        return nullptr;
    }
    rom->core->reset(rom->core);
    return rom;
}

void run_frames(running_rom& rom, int frames) {
    for (int f = 0; f < frames; ++f) rom.core->runFrame(rom.core);
}

bool run_until_shown(running_rom& rom) {
    for (int frame = 0; frame < 120; ++frame) {
        run_frames(rom, 1);
        // Bit 7 of DISPCNT is the forced blank, bits 8-12 switch on BG0-BG3 and the objects.
        const std::uint32_t dispcnt = rom.core->busRead16(rom.core, 0x04000000);
        if ((dispcnt & 0x80) == 0 && (dispcnt & 0x1F00) != 0) { // a background or the objects
            run_frames(rom, 1);
            return true;
        }
    }
    return false;
}

void write_bus16(running_rom& rom, std::uint32_t address, std::uint16_t value) {
    rom.core->busWrite16(rom.core, address, value);
}

void write_bus32(running_rom& rom, std::uint32_t address, std::uint32_t value) {
    rom.core->busWrite32(rom.core, address, value);
}

// The raw read goes past the bus, so looking at memory does not disturb the running program.
std::vector<std::uint8_t> read_memory(running_rom& rom, std::uint32_t address, std::size_t bytes) {
    std::vector<std::uint8_t> out(bytes);
    for (std::size_t i = 0; i < bytes; ++i)
        out[i] = static_cast<std::uint8_t>(
            rom.core->rawRead8(rom.core, address + static_cast<std::uint32_t>(i), -1));
    return out;
}

std::vector<std::uint32_t> read_frame(running_rom& rom) {
    std::vector<std::uint32_t> out(rom.frame.size());
    for (std::size_t i = 0; i < out.size(); ++i) {
        const std::uint32_t c = rom.frame[i]; // red in bits 0-7, green 8-15, blue 16-23
        // Dropping each channel's low three bits undoes the widening: level 21 is stored as 173,
        // and 173 >> 3 is 21 again.
        out[i] = ((c >> 19) & 31) << 10 | ((c >> 11) & 31) << 5 | ((c >> 3) & 31);
    }
    return out;
}

// The log belongs to the process, so this is the text gathered since the latest start_rom,
// whichever ROM is passed.
std::string read_warnings(running_rom&) { return warnings; }

} // namespace vardel::test
