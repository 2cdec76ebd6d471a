// A libretro core run headless: the core's shared library is loaded by path, a ROM is run for
// some frames, and its frame (as 8-bit RGB rows), its memory and its buttons are reached.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <utility>
#include <vector>

namespace vardel::test {

// Where Debian's libretro packages put their cores.
inline constexpr const char* debian_core_directory = "/usr/lib/x86_64-linux-gnu/libretro";

struct core_settings {
    // The core's options (key, value), as a front end's settings would give them; an option
    // not named here takes its default, the first value the core lists.
    std::vector<std::pair<std::string, std::string>> options;
    // Where the core looks for a BIOS and writes saves; empty: none is given.
    std::string system_directory;
};

// The libretro pixel formats, as the core declared its frame's.
enum class pixel_format { xrgb1555, xrgb8888, rgb565 };

// One frame the core drew, rows from the top, three bytes a pixel: red, green, blue.
// 15- and 16-bit frames are widened here, a 5-bit level v to v << 3 | v >> 2 and a 6-bit one to
// v << 2 | v >> 4, so the top bits are the core's level again.
struct core_frame {
    int width = 0;
    int height = 0;
    pixel_format format = pixel_format::xrgb1555;
    std::vector<std::uint8_t> rgb;

    const std::uint8_t* at(int x, int y) const {
        return rgb.data() + (static_cast<std::size_t>(y) * static_cast<std::size_t>(width) +
                             static_cast<std::size_t>(x)) *
                                3;
    }
};

// One region of the console's address space that the core published (its memory map).
struct memory_region {
    std::uint64_t start = 0; // the console's address of the region's first byte
    std::size_t length = 0;
    std::string address_space; // the core's name for the bus, often empty
};

struct running_core; // the loaded library, its callbacks' state and the last frame
struct core_closer {
    void operator()(running_core* core) const;
};
using core_handle = std::unique_ptr<running_core, core_closer>;

// Loads the core and starts the ROM; empty, with the reason in `error`, when it cannot. The
// libretro interface has no place for a caller's context in its callbacks, so one core runs
// in a process at a time: loading a second while the first is open fails.
core_handle start_core(const std::string& core_path, const std::string& rom_path,
                       const core_settings& settings, std::string& error);

void run_frames(running_core& core, int frames);

// The last frame the core drew; empty (0 x 0) before its first.
const core_frame& read_frame(const running_core& core);

// The buttons held on `port` from now on: a mask of bit (1 << RETRO_DEVICE_ID_JOYPAD_x).
void press_buttons(running_core& core, unsigned port, std::uint16_t buttons);

// A memory the core exposes by its libretro id (RETRO_MEMORY_SYSTEM_RAM, _VIDEO_RAM, ...);
// empty when the core has none of that kind.
std::vector<std::uint8_t> read_memory(running_core& core, unsigned id);

// The regions of the core's memory map; empty when it published none.
std::vector<memory_region> list_memory_regions(const running_core& core);

// `bytes` bytes from the console's `address` on, through the core's memory map; false when
// some byte lies in no region the core mapped.
bool read_mapped_memory(const running_core& core, std::uint64_t address, std::size_t bytes,
                        std::vector<std::uint8_t>& out);

// What the core logged at warning level or above, one message a line.
std::string read_warnings(const running_core& core);

// The core's name and version, as it reports them.
std::string describe_core(const running_core& core);

} // namespace vardel::test
