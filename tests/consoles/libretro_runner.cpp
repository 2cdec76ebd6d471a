// The libretro front end of the console tests: just enough of a front end to start a cartridge,
// run frames and keep the last one.
#include "consoles/libretro_runner.h"

#include <libretro.h>

#include <dlfcn.h>

#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <iterator>
#include <map>
#include <sstream>

namespace vardel::test {

namespace {

// The core's entry points, looked up by name in its library.
struct core_api {
    // The field types must match the signatures in libretro.h: find_entry casts whatever address
    // it finds to them, and nothing checks the match.
    void (*init)();
    void (*deinit)();
    unsigned (*api_version)();
    void (*get_system_info)(retro_system_info*);
    void (*set_environment)(retro_environment_t);
    void (*set_video_refresh)(retro_video_refresh_t);
    void (*set_audio_sample)(retro_audio_sample_t);
    void (*set_audio_sample_batch)(retro_audio_sample_batch_t);
    void (*set_input_poll)(retro_input_poll_t);
    void (*set_input_state)(retro_input_state_t);
    void (*run)();
    bool (*load_game)(const retro_game_info*);
    void (*unload_game)();
    void* (*get_memory_data)(unsigned);
    std::size_t (*get_memory_size)(unsigned);
};

// A memory descriptor kept with its own copy of the address space's name.
struct mapped_region {
    // Its addrspace pointer is cleared when the region is stored; the name is read from
    // address_space.
    retro_memory_descriptor descriptor{};
    std::string address_space;
};

} // namespace

// Everything that belongs to one loaded core. The handle from start_core owns it and core_closer
// frees it; the core is given pointers to the option strings in here, so they must outlive its
// last call.
struct running_core {
    void* library = nullptr;
    core_api api{};
    // Tells core_closer whether unload_game is due before deinit.
    bool game_loaded = false;
    core_settings settings;
    std::map<std::string, std::string> options; // every option the core declared, as set
    // libretro's default, in force until the core asks for another format.
    pixel_format format = pixel_format::xrgb1555;
    core_frame frame;
    // One bit for each joypad button id, for ports 0 and 1.
    std::uint16_t buttons[2] = {0, 0};
    std::vector<mapped_region> regions;
    std::string warnings;
    std::string name;
};

namespace {

// The core whose callbacks are running: libretro's callbacks carry no context of their own.
running_core* active = nullptr;

void log_message(retro_log_level level, const char* format, ...) {
    // Debug and info messages are dropped, so the warnings hold warnings and errors.
    if (!active || level < RETRO_LOG_WARN) return;
    char text[1024];
    va_list args;
    va_start(args, format);
    // Messages longer than 1023 characters are cut to fit the buffer.
    std::vsnprintf(text, sizeof text, format, args);
    va_end(args);
    active->warnings += text;
    if (active->warnings.empty() || active->warnings.back() != '\n') active->warnings += '\n';
}

// The first value of a libretro option declaration "Description; first|second|...".
std::string default_value(const char* declaration) {
    // "Color correction; enabled|disabled" gives "enabled". Without a bar the whole rest is the
    // value, and without "; " the result is empty.
    const char* values = std::strstr(declaration, "; ");
    if (!values) return {};
    values += 2;
    const char* bar = std::strchr(values, '|');
    return bar ? std::string(values, bar) : std::string(values);
}

// Answers the core's questions to the front end; false means that a request is not supported or
// has no answer. It uses active unchecked, so active must be set before a core receives this
// function.
bool handle_environment(unsigned command, void* data) {
    running_core& core = *active;
    switch (command) {
    // Saying yes allows the core to send a null frame for an unchanged picture, which keep_frame
    // takes as a repeat.
    case RETRO_ENVIRONMENT_GET_CAN_DUPE:
        *static_cast<bool*>(data) = true;
        return true;
    case RETRO_ENVIRONMENT_SET_PIXEL_FORMAT:
        switch (*static_cast<const retro_pixel_format*>(data)) {
        case RETRO_PIXEL_FORMAT_0RGB1555:
            core.format = pixel_format::xrgb1555;
            return true;
        case RETRO_PIXEL_FORMAT_XRGB8888:
            core.format = pixel_format::xrgb8888;
            return true;
        case RETRO_PIXEL_FORMAT_RGB565:
            core.format = pixel_format::rgb565;
            return true;
        default:
            return false;
        }
    // Both directories are the same one. With none set, the core gets null and false.
    case RETRO_ENVIRONMENT_GET_SYSTEM_DIRECTORY:
    case RETRO_ENVIRONMENT_GET_SAVE_DIRECTORY:
        *static_cast<const char**>(data) = core.settings.system_directory.empty()
                                               ? nullptr
                                               : core.settings.system_directory.c_str();
        return !core.settings.system_directory.empty();
    case RETRO_ENVIRONMENT_GET_CORE_OPTIONS_VERSION:
        // Version 0: the core declares its options with SET_VARIABLES, which every core knows.
        *static_cast<unsigned*>(data) = 0;
        return true;
    case RETRO_ENVIRONMENT_SET_VARIABLES:
        for (auto* v = static_cast<const retro_variable*>(data); v && v->key; ++v)
            core.options[v->key] = default_value(v->value);
        // The caller's values go in after the defaults, so that they win. An option the core did
        // not declare is stored too.
        for (const auto& [key, value] : core.settings.options) core.options[key] = value;
        return true;
    case RETRO_ENVIRONMENT_GET_VARIABLE: {
        auto* variable = static_cast<retro_variable*>(data);
        const auto found = core.options.find(variable->key ? variable->key : "");
        if (found == core.options.end()) {
            // An option asked for before any declaration: one the caller set, or none.
            for (const auto& [key, value] : core.settings.options)
                if (variable->key && key == variable->key) {
                    variable->value = value.c_str();
                    return true;
                }
            variable->value = nullptr;
            return false;
        }
        // The core gets a pointer into the stored string, not a copy; it holds until that option
        // is set again or the core is closed.
        variable->value = found->second.c_str();
        return true;
    }
    // Options do not change once the core runs, so it is never told to read them again.
    case RETRO_ENVIRONMENT_GET_VARIABLE_UPDATE:
        *static_cast<bool*>(data) = false;
        return true;
    case RETRO_ENVIRONMENT_GET_LOG_INTERFACE:
        static_cast<retro_log_callback*>(data)->log = log_message;
        return true;
    case RETRO_ENVIRONMENT_SET_MEMORY_MAPS: {
        const auto* map = static_cast<const retro_memory_map*>(data);
        // A new map replaces the old one as a whole.
        core.regions.clear();
        for (unsigned i = 0; i < map->num_descriptors; ++i) {
            mapped_region region{map->descriptors[i], {}};
            // The name is copied and the core's pointer dropped, since that text need not outlive
            // this call. The memory pointer is kept, so later reads see the core's live memory.
            if (region.descriptor.addrspace) region.address_space = region.descriptor.addrspace;
            region.descriptor.addrspace = nullptr;
            core.regions.push_back(region);
        }
        return true;
    }
    default:
        return false;
    }
}

// Widens a level of `bits` bits to 8, repeating its top bits below it.
std::uint8_t widen(unsigned level, int bits) {
    // Maps the full level to 255 and zero to 0: 5-bit 31 gives 248 | 7 = 255, and 25 gives 200 | 6
    // = 206. The second shift needs at least 4 bits, or its count would be negative.
    return static_cast<std::uint8_t>(level << (8 - bits) | level >> (2 * bits - 8));
}

// Called by the core during run with its picture, which is converted at once to red, green and
// blue bytes because the core's buffer is not ours to keep.
void keep_frame(const void* data, unsigned width, unsigned height, std::size_t pitch) {
    if (!active || !data) return; // no data: the core repeats the last frame
    core_frame& frame = active->frame;
    frame.width = static_cast<int>(width);
    frame.height = static_cast<int>(height);
    frame.format = active->format;
    frame.rgb.resize(std::size_t{width} * height * 3);
    std::uint8_t* out = frame.rgb.data();
    for (unsigned y = 0; y < height; ++y) {
        // Rows are pitch bytes apart, which may be more than width pixels take up.
        const auto* row = static_cast<const std::uint8_t*>(data) + y * pitch;
        for (unsigned x = 0; x < width; ++x, out += 3) {
            if (frame.format == pixel_format::xrgb8888) {
                std::uint32_t p;
                // Copied instead of read through a cast pointer, so the row needs no particular
                // alignment.
                std::memcpy(&p, row + x * 4, 4);
                out[0] = static_cast<std::uint8_t>(p >> 16);
                out[1] = static_cast<std::uint8_t>(p >> 8);
                out[2] = static_cast<std::uint8_t>(p);
                continue;
            }
            std::uint16_t p;
            std::memcpy(&p, row + x * 2, 2);
            if (frame.format == pixel_format::rgb565) {
                out[0] = widen(p >> 11 & 31, 5);
                // Green has 6 bits in this format and the other two 5, so it is widened by its own
                // count.
                out[1] = widen(p >> 5 & 63, 6);
                out[2] = widen(p & 31, 5);
            } else {
                out[0] = widen(p >> 10 & 31, 5);
                out[1] = widen(p >> 5 & 31, 5);
                out[2] = widen(p & 31, 5);
            }
        }
    }
}

void ignore_sample(std::int16_t, std::int16_t) {}
// Reports all samples as taken; a smaller number would tell the core that some are still waiting.
std::size_t ignore_samples(const std::int16_t*, std::size_t frames) { return frames; }
// Nothing to fetch: press_buttons changes the state directly between runs.
void poll_input() {}

std::int16_t report_input(unsigned port, unsigned device, unsigned, unsigned id) {
    if (!active || port > 1 || device != RETRO_DEVICE_JOYPAD) return 0;
    // The mask id asks for all buttons in one value; other ids ask for a single button and get 1
    // or 0.
    if (id == RETRO_DEVICE_ID_JOYPAD_MASK) return static_cast<std::int16_t>(active->buttons[port]);
    return id < 16 && (active->buttons[port] >> id & 1) ? 1 : 0;
}

// The type of the field passed in decides the cast, so each call names just the symbol and its
// place.
template <typename F> bool find_entry(void* library, const char* name, F& entry) {
    entry = reinterpret_cast<F>(dlsym(library, name));
    return entry != nullptr;
}

// Stops at the first missing symbol, which leaves api partly filled; start_core then closes the
// library without calling into it.
bool find_entries(void* library, core_api& api) {
    return find_entry(library, "retro_init", api.init) &&
           find_entry(library, "retro_deinit", api.deinit) &&
           find_entry(library, "retro_api_version", api.api_version) &&
           find_entry(library, "retro_get_system_info", api.get_system_info) &&
           find_entry(library, "retro_set_environment", api.set_environment) &&
           find_entry(library, "retro_set_video_refresh", api.set_video_refresh) &&
           find_entry(library, "retro_set_audio_sample", api.set_audio_sample) &&
           find_entry(library, "retro_set_audio_sample_batch", api.set_audio_sample_batch) &&
           find_entry(library, "retro_set_input_poll", api.set_input_poll) &&
           find_entry(library, "retro_set_input_state", api.set_input_state) &&
           find_entry(library, "retro_run", api.run) &&
           find_entry(library, "retro_load_game", api.load_game) &&
           find_entry(library, "retro_unload_game", api.unload_game) &&
           find_entry(library, "retro_get_memory_data", api.get_memory_data) &&
           find_entry(library, "retro_get_memory_size", api.get_memory_size);
}

// The address within a descriptor's memory of the console's `address`, after libretro's rules:
// subtract start, drop the disconnected bits, fold into len, add offset.
bool translate(const retro_memory_descriptor& d, std::uint64_t address, std::size_t& at) {
    if (!d.ptr) return false;
    const std::uint64_t select = d.select ? d.select : 0;
    // With a select mask, the masked bits must equal those of start: mask 0xFF0000 and start
    // 0x7E0000 take 0x7E1234 but not 0x7F0000. Without one, the address must lie from start up to
    // start + len, with no upper end when len is 0.
    if (select ? (address & select) != (d.start & select)
               : address < d.start || (d.len && address >= d.start + d.len))
        return false;
    const std::uint64_t relative = address - d.start;
    std::uint64_t compact = 0;
    int out_bit = 0;
    // Removes each disconnected bit and moves the higher ones down to close the gap: 0x305 without
    // bit 8 becomes 0x105.
    for (int bit = 0; bit < 64; ++bit) {
        if (d.disconnect >> bit & 1) continue;
        compact |= (relative >> bit & 1) << out_bit++;
    }
    // Clears bits from the top until the offset is below len, which mirrors small memory over a
    // larger range: 0x3005 in 0x2000 bytes becomes 0x1005. A len of 0 skips the fold.
    if (d.len)
        for (int bit = 63; compact >= d.len && bit >= 0; --bit)
            compact &= ~(std::uint64_t{1} << bit);
    at = d.offset + static_cast<std::size_t>(compact);
    return true;
}

} // namespace

void core_closer::operator()(running_core* core) const {
    if (!core) return;
    // A library still set here means that init was called; start_core clears the pointer when it
    // gives up earlier, so deinit is not called on a core that never began.
    if (core->library) {
        // The game goes before deinit, and the library last, because both calls run code inside
        // it.
        if (core->game_loaded) core->api.unload_game();
        core->api.deinit();
        dlclose(core->library);
    }
    // Cleared after the core's last call, since unloading may still log or query through the
    // callbacks.
    if (active == core) active = nullptr;
    delete core;
}

core_handle start_core(const std::string& core_path, const std::string& rom_path,
                       const core_settings& settings, std::string& error) {
    // A second core would receive its callbacks with the first one's state, so the first handle
    // must be released before another start.
    if (active) {
        error = "another core is running in this process";
        return {};
    }
    std::ifstream file(rom_path, std::ios::binary);
    const std::vector<char> rom((std::istreambuf_iterator<char>(file)), {});
    // A file that did not open has the fail bit without the end-of-file bit; an empty file passes.
    if (!file && !file.eof()) {
        error = "cannot read " + rom_path;
        return {};
    }
    core_handle core(new running_core);
    core->settings = settings;
    // RTLD_NOW makes unresolved symbols fail here with a message and not in the middle of a run;
    // RTLD_LOCAL keeps the core's symbols from serving other libraries.
    core->library = dlopen(core_path.c_str(), RTLD_NOW | RTLD_LOCAL);
    if (!core->library) {
        const char* reason = dlerror();
        error = reason ? reason : "cannot load " + core_path;
        return {};
    }
    if (!find_entries(core->library, core->api)) {
        dlclose(core->library);
        // Keeps core_closer from calling deinit and closing the library a second time when the
        // handle goes out of scope.
        core->library = nullptr;
        error = core_path + " is not a libretro core";
        return {};
    }
    if (core->api.api_version() != RETRO_API_VERSION) {
        dlclose(core->library);
        core->library = nullptr;
        error = core_path + " has another libretro interface version";
        return {};
    }
    // Must come before set_environment, where a core may already make requests that
    // handle_environment answers through active.
    active = core.get();
    // libretro wants the environment callback before init; the others follow before the game is
    // loaded and the first frame runs.
    core->api.set_environment(handle_environment);
    core->api.init();
    core->api.set_video_refresh(keep_frame);
    core->api.set_audio_sample(ignore_sample);
    core->api.set_audio_sample_batch(ignore_samples);
    core->api.set_input_poll(poll_input);
    core->api.set_input_state(report_input);
    retro_system_info info{};
    core->api.get_system_info(&info);
    core->name = std::string(info.library_name ? info.library_name : "") + " " +
                 (info.library_version ? info.library_version : "");
    // Cores that read the file themselves (need_fullpath) take the path; the others the bytes.
    const retro_game_info game{rom_path.c_str(), rom.data(), rom.size(), nullptr};
    // On failure the handle going out of scope calls deinit and closes the library but skips
    // unload_game, as game_loaded is still false. The message is put together first, while the
    // core's name and warnings exist.
    if (!core->api.load_game(&game)) {
        error = core->name + " cannot load " + rom_path;
        if (!core->warnings.empty()) error += ": " + core->warnings;
        return {};
    }
    core->game_loaded = true;
    return core;
}

// Each run is one frame, whose picture arrives through keep_frame and replaces the last. A count
// of zero or less runs nothing.
void run_frames(running_core& core, int frames) {
    for (int i = 0; i < frames; ++i) core.api.run();
}

// Refers to the core's own frame: later runs overwrite it, and it ends with the handle. Copy it to
// compare two frames.
const core_frame& read_frame(const running_core& core) { return core.frame; }

// Replaces the port's whole set, which stays held until the next call; 1 << 3 holds Start alone,
// and 0 lets go of everything. Ports above 1 are ignored.
void press_buttons(running_core& core, unsigned port, std::uint16_t buttons) {
    if (port < 2) core.buttons[port] = buttons;
}

// Returns a copy of the memory as it is now, or nothing when the core offers none for this id.
std::vector<std::uint8_t> read_memory(running_core& core, unsigned id) {
    const auto* data = static_cast<const std::uint8_t*>(core.api.get_memory_data(id));
    const std::size_t size = core.api.get_memory_size(id);
    if (!data || size == 0) return {};
    return {data, data + size};
}

std::vector<memory_region> list_memory_regions(const running_core& core) {
    std::vector<memory_region> regions;
    // Regions without memory behind them are left out; translate rejects those too.
    for (const mapped_region& r : core.regions)
        if (r.descriptor.ptr)
            regions.push_back({r.descriptor.start, r.descriptor.len, r.address_space});
    return regions;
}

// Looks up each byte on its own, so a read may cross from one region into the next. Where regions
// overlap, the first in the core's order wins. On false, out has its full size but just the bytes
// before the unmapped address were filled.
bool read_mapped_memory(const running_core& core, std::uint64_t address, std::size_t bytes,
                        std::vector<std::uint8_t>& out) {
    out.resize(bytes);
    for (std::size_t i = 0; i < bytes; ++i) {
        bool found = false;
        for (const mapped_region& r : core.regions) {
            std::size_t at = 0;
            if (!translate(r.descriptor, address + i, at)) continue;
            out[i] = static_cast<const std::uint8_t*>(r.descriptor.ptr)[at];
            found = true;
            break;
        }
        if (!found) return false;
    }
    return true;
}

// Holds everything logged since the start; reading does not clear it.
std::string read_warnings(const running_core& core) { return core.warnings; }

std::string describe_core(const running_core& core) { return core.name; }

} // namespace vardel::test
