// A GBA ROM run headless on mGBA (libmgba), without a BIOS file: the emulator's own BIOS calls
// stand in for the BIOS.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace vardel::test {

inline constexpr int gba_width = 240, gba_height = 160;

struct running_rom; // the emulator core and its frame buffer
struct rom_closer {
    void operator()(running_rom* rom) const;
};
using rom_handle = std::unique_ptr<running_rom, rom_closer>;

// Loads and resets the ROM file; empty, with the reason in `error`, when mGBA cannot run it.
rom_handle start_rom(const std::string& path, std::string& error);

void run_frames(running_rom& rom, int frames);

// Runs the program until it shows something (DISPCNT's forced blank off, a background or the
// objects on), and a frame more, drawn whole with it; false when it shows none in two seconds.
// The BIOS calls take the time they take on the hardware: a few frames for tens of kilobytes.
bool run_until_shown(running_rom& rom);

// A write on the bus, as the program would make it: I/O registers, memory.
void write_bus16(running_rom& rom, std::uint32_t address, std::uint16_t value);
void write_bus32(running_rom& rom, std::uint32_t address, std::uint32_t value);

// Bytes of the GBA's memory from `address` on (video memory, palettes, ...).
std::vector<std::uint8_t> read_memory(running_rom& rom, std::uint32_t address, std::size_t bytes);

// The last frame drawn, rows from the top: each pixel's 5-bit levels as
// (blue << 10) | (green << 5) | red. mGBA widens a level v to v << 3 | v >> 2; the top five bits
// are v again.
std::vector<std::uint32_t> read_frame(running_rom& rom);

// What mGBA reported at warning level or above since the ROM started, one message a line.
std::string read_warnings(running_rom& rom);

} // namespace vardel::test
