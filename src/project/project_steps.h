// Private to vardel build: the project as read, its assets and groups, the memory plan, the cache
// of earlier runs, and the files of the index.
#pragma once

#include "output/output.h"
#include "project/project.h"

#include <cstdint>
#include <filesystem>
#include <functional>
#include <map>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

namespace vardel {

// An option's value as a project file or a side file gives it.
using option_value = std::variant<bool, std::int64_t, std::string>;

// Options by name: the command line's long options (refine, dither, max-tiles, transparent,
// palettes, compress, map, sprites, format) and the project's own (kind, pal_cnt, pal_size,
// deduplicate). A later table overrides an earlier one key by key.
using option_table = std::map<std::string, option_value>;

void override_options(option_table& options, const option_table& later);

// Banks of palettes or 32-byte tiles: `count` of them from `first`.
struct memory_range {
    int first = 0;
    int count = 0;
    int end() const { return first + count; }
    bool overlaps(const memory_range& other) const {
        return count > 0 && other.count > 0 && first < other.end() && other.first < end();
    }
    friend bool operator==(const memory_range&, const memory_range&) = default;
};

// What no asset may take, in any screen: banks that a text engine writes, tiles that other code
// loads. Tiles count 32 bytes from the start of their video memory.
struct reserved_memory {
    std::vector<memory_range> bg_banks, obj_banks;
    std::vector<memory_range> bg_tiles, obj_tiles;
};

// An [[asset]] entry of the project file: a picture's path or a pattern, and its options.
struct asset_rule {
    std::string path;  // relative to the project's folder, '/' between folders; may hold * ? **
    std::string name;  // empty: made from the path
    std::string group; // empty: a group of its own
    option_table options;
    int line = 0;
};

// A [group.NAME] table: options for all its assets, and where its palettes and tiles must lie.
struct group_rule {
    std::string name;
    option_table options;
    std::optional<memory_range> banks;
    std::optional<memory_range> tiles;
    int line = 0;
};

// A [screen.NAME] table: the groups (or ungrouped assets, by name) shown at the same time.
struct screen_rule {
    std::string name;
    std::vector<std::string> shows;
    int line = 0;
};

struct folder_rule {
    std::string folder; // relative to the project's folder; "" the project's folder itself
    option_table options;
};

// The project file as read; without one, every picture below the folder is an asset.
struct project_file {
    std::filesystem::path folder;
    std::string file_name;        // "vardel.toml", or empty where there is none
    std::filesystem::path output; // where every output goes
    std::string index = "graphics.h";
    option_table defaults;
    std::vector<folder_rule> folders;
    std::vector<asset_rule> assets;
    std::vector<group_rule> groups;
    std::vector<screen_rule> screens;
    reserved_memory reserved;
    bool every_picture = false; // no project file: every picture below the folder
};

inline constexpr std::string_view project_file_name = "vardel.toml";

// Reads `folder`/vardel.toml into `project`, or gives the defaults of a folder without one, with
// the outputs in `output` where it is not empty. Returns the message that ends the build, or
// nothing.
std::string read_project_file(const std::filesystem::path& folder,
                              const std::filesystem::path& output, project_file& project);

// One picture to convert, with everything that decides its bytes.
struct asset {
    std::string name;                    // an identifier: its files' names and their symbols
    std::string path;                    // relative to the project's folder
    std::string group;                   // its group, its own name where it has none
    option_table options;                // the defaults, its folder's and its side file's
    option_table own;                    // its entry's, which override its group's
    std::vector<std::string> side_files; // read into its options, relative
    std::vector<std::string> notes;      // what its side file asks that vardel does otherwise
    std::string origin;                  // where it was named, for messages
};

// The assets of the project: its entries' paths and patterns, the pictures of its folder
// defaults, and with their side files read; in the order of the entries, each pattern's and
// folder's pictures sorted by path. `skipped` gets what the side files name that vardel does not
// convert (butano's palettes alone). Returns the message that ends the build, or nothing.
std::string list_assets(const project_file& project, std::vector<asset>& assets,
                        std::vector<std::string>& skipped);

// Whether a file name is a picture's: .png or .bmp, in any case.
bool is_picture_name(std::string_view file_name);

// A side file's entry for a picture: butano's `NAME.json` or grit's `NAME.grit` beside it.
struct side_entry {
    bool found = false;
    bool skip = false; // a palette alone, which vardel does not write
    std::string file;  // the side file's path
    option_table options;
    std::string group; // butano's palette_item: the backgrounds that share its palettes
    std::vector<std::string> notes;
    std::string message; // the side file cannot be read
};
side_entry read_side_file(const std::filesystem::path& picture);

// The options of grit's `.grit` file `text` in vardel's terms, with a note for each of grit's
// options that vardel leaves to its own defaults; the message of a file that cannot be taken, or
// nothing. The one place that reads grit's options for vardel build.
std::string read_grit_entry(std::string_view text, option_table& options,
                            std::vector<std::string>& notes);

// A side file's --compress value: each array's method ("lz77", "rle", "huffman"; empty for one
// written plain) as array:method, or "lz77" for tiles and map in LZ77 as --compress=lz77 has
// always written them; empty where every array is plain.
std::string name_compression(std::string_view tiles, std::string_view map, std::string_view pal);

// A color 0xRRGGBB as --transparent takes it: six hexadecimal digits.
std::string name_color(std::uint32_t rgb);

// The options of butano's `NAME.json` `text` for a picture of width x height pixels whose
// color table has `colors` entries (0 for true color), the first of them `first_color`
// (0xRRGGBB); `skip` for a palette alone.
side_entry read_butano_entry(std::string_view text, int width, int height, int colors,
                             std::uint32_t first_color);

enum class asset_kind { background, affine, sprites, bitmap };
enum class memory_kind { none, bg, obj };

std::string_view name_of(asset_kind kind);
bool kind_is_placed(asset_kind kind); // all but bitmaps take banks and video memory
std::string_view name_of(memory_kind memory);

// One conversion of the build: a group's pictures converted together as one run, the main
// picture first, sharing palettes and a tile set.
struct group_run {
    std::string name;
    asset_kind kind = asset_kind::background;
    std::vector<std::size_t> assets; // into the asset list
    std::vector<std::string> words;  // the conversion's options, as the command line takes them
    run_settings settings;           // at bank 0 and tile 0; the planner moves them
    std::vector<std::string> inputs; // the files the run reads, as it opens them
    std::optional<memory_range> banks, tiles; // where the project fixes them
};

// The groups of the assets, each resolved to the settings of its run through the command line's
// own option scan. Returns the message that ends the build, or nothing.
std::string resolve_groups(const project_file& project, const std::vector<asset>& assets,
                           std::vector<group_run>& groups);

// What one asset's data takes of video memory, from the counts of its encoded data.
struct asset_extent {
    std::size_t tile_count = 0; // tiles as its data holds them (of a shared set: the set's)
    int bits_per_pixel = 4;
    int map_blocks = 0;        // 2 KB screen blocks of its map, for a background
    std::size_t map_bytes = 0; // its map as video memory holds it
    friend bool operator==(const asset_extent&, const asset_extent&) = default;
};
asset_extent extent_for(const gba_layout& layout, asset_kind kind);

// What a group takes of the GBA's memories: the banks known from its settings, the tiles and
// maps from its encoded data.
struct group_needs {
    memory_kind memory = memory_kind::none;
    int banks = 0;
    int bank_step = 1;           // the first bank is a multiple of this
    int tiles = 0;               // 32-byte tiles
    int tile_step = 1;           // 2 for 8-bit tiles, which take two
    int tile_reach = 1024;       // how far the map's tile numbers reach from the character block
    std::vector<int> map_blocks; // per asset, the screen blocks of its map
    std::optional<memory_range> fixed_banks, fixed_tiles;
};

// The banks a group's settings take (the tiles and maps come from its extents).
group_needs needs_for(const group_run& group, std::span<const asset_extent> extents);

// Where the plan puts a group: its banks, its tiles (32-byte units from the start of its video
// memory, the character block the maps number them from), and each asset's map.
struct group_place {
    memory_range banks, tiles;
    int char_block = 0;
    std::vector<int> map_blocks; // per asset, its map's first screen block
};

struct memory_plan {
    std::vector<group_place> places;
    std::string message; // the group that does not fit and what would; empty when all do
};

// Places every group so that no two that show together (in one of `screens`, lists of group
// numbers) share a bank, a tile or a screen block, nor take what is reserved: fixed ones first,
// then in order, each at the lowest banks and tiles that are free for it, the maps from the top
// of background memory down. A group in no screen shows alone.
memory_plan plan_memory(std::span<const group_needs> needs, std::span<const std::string> names,
                        std::span<const std::vector<std::size_t>> screens,
                        const reserved_memory& reserved);

// The first palette and first tile that a group's run takes from its place.
struct placement {
    int first_palette = 0;
    int first_tile = 0;
    friend bool operator==(const placement&, const placement&) = default;
};
placement placement_for(const group_run& group, const group_needs& needs, const group_place& place);

// A group's settings with the first palette and first tile of `at`.
run_settings settings_at(const run_settings& s, placement at);

// One group's conversion at a placement: what it read and converted, its files, and the
// readers' notices and the message that ended it.
struct group_conversion {
    std::size_t group = 0;
    placement at;
    converted_run converted;
    run_files files;
    std::string messages;
};

// Converts and encodes every job's group at its placement, up to `threads` at once (the same
// bytes as one at a time), calling `done` after each; a run that runs out of memory says so.
void convert_groups(std::span<group_conversion> jobs, std::span<const group_run> groups,
                    std::size_t threads, const std::function<void()>& done);

// The same group's files at another placement, from its conversion, which takes it.
run_files encode_at(group_conversion& job, placement at);

// The hash of a build's inputs: 16 hexadecimal digits of XXH3.
class input_hash {
  public:
    input_hash();
    ~input_hash();
    input_hash(const input_hash&) = delete;
    input_hash& operator=(const input_hash&) = delete;
    void add(std::string_view text);
    void add(std::span<const std::uint8_t> bytes);
    std::string digest() const;

  private:
    void* state_;
};

// The hash of some bytes, and of a file's bytes (empty when it cannot be read).
std::string hash_bytes(std::span<const std::uint8_t> bytes);
std::string hash_file(const std::filesystem::path& file);

// A file's bytes; false when it cannot be read.
bool read_whole_file(const std::filesystem::path& file, std::vector<std::uint8_t>& bytes);

// What the last build wrote, kept beside the outputs: per group the hash of its inputs, where it
// was placed, its extents and the hashes of the files it wrote.
struct cached_group {
    std::string inputs;
    placement placed;
    std::vector<asset_extent> extents;
    std::vector<std::pair<std::string, std::string>> files; // path in the output folder, hash
};

struct build_cache {
    std::string program; // the program that wrote it
    std::map<std::string, cached_group> groups;
};

// Beside the outputs: the folder of the cache, its file, and one file per group's conversion,
// named by the hash of the group's inputs.
inline constexpr std::string_view cache_folder_name = ".vardel-cache";
inline constexpr std::string_view cache_file_name = ".vardel-cache/build.json";
std::filesystem::path conversion_file(const std::filesystem::path& output,
                                      const std::string& inputs);

// A group's converted pictures as bytes, and back; false for bytes that are not such (a file
// cut short or changed), which the build then converts again.
std::vector<std::uint8_t> encode_conversion(std::span<const converted_picture> pictures);
bool decode_conversion(std::span<const std::uint8_t> bytes,
                       std::vector<converted_picture>& pictures);

// The cache in `folder`; empty when there is none or it cannot be read. Its files are named
// within the folder, so that the cache says the same wherever the project lies.
build_cache read_cache(const std::filesystem::path& folder);
std::vector<std::uint8_t> encode_cache(const build_cache& cache,
                                       const std::filesystem::path& folder);

// The program's identity for the cache: its version and the hash of its executable.
std::string identify_program();

// A group as the build placed and converted it.
struct planned_group {
    const group_run* run = nullptr;
    group_needs needs;
    group_place place;
    placement placed;
    std::vector<asset_extent> extents;
    std::vector<std::string> files; // what it writes, as paths
    std::vector<std::size_t> screens;
};

// The whole build as planned, for the index header and the plan file.
struct build_plan {
    const project_file* project = nullptr;
    const std::vector<asset>* assets = nullptr;
    std::vector<planned_group> groups;
    std::vector<std::vector<std::size_t>> screens; // group numbers, per screen rule
};

// The index header: every asset's header, group, banks, tiles and map; and the plan file,
// vardel-plan.json. Both are written beside each other in the output folder.
inline constexpr std::string_view plan_file_name = "vardel-plan.json";
std::string write_index_header(const build_plan& plan);
std::string write_plan_file(const build_plan& plan);

// The command line that converts a group as the plan places it (for the plan file).
std::vector<std::string> command_for(const planned_group& group);

// What the planned memories hold in a screen, or in a group shown alone.
struct memory_use {
    int bg_banks = 0, obj_banks = 0; // banks taken, reserved ones included
    int bg_bytes = 0, obj_bytes = 0; // bytes taken, tiles and maps, reserved ones included
};
memory_use measure_use(const build_plan& plan, std::span<const std::size_t> groups);

} // namespace vardel
