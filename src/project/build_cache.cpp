// What the last build wrote, kept beside its outputs, and the hashes that tell what changed since.
#include "cli/cli.h"
#include "project/project_steps.h"

#define XXH_INLINE_ALL
#include <xxhash.h>

#include <nlohmann/json.hpp>

#include <fstream>

namespace vardel {
namespace {

namespace fs = std::filesystem;

using json = nlohmann::json;

// Takes the lowest four bits each turn and fills from the right, so the text is 16 digits with its
// leading zeros kept: 0x1f gives "000000000000001f". The conversion files rely on that fixed width
// to find their hash.
std::string hex_of(XXH64_hash_t h) {
    constexpr char digits[] = "0123456789abcdef";
    std::string text(16, '0');
    for (int i = 15; i >= 0; --i, h >>= 4) text[static_cast<std::size_t>(i)] = digits[h & 15];
    return text;
}

// These keys are the ones extent_of asks for. Change one here alone and the next read throws,
// which drops the whole cache.
json json_of(const asset_extent& e) {
    return {{"tile_count", e.tile_count},
            {"bpp", e.bits_per_pixel},
            {"map_blocks", e.map_blocks},
            {"map_bytes", e.map_bytes}};
}

asset_extent extent_of(const json& j) {
    asset_extent e;
    e.tile_count = j.at("tile_count").get<std::size_t>();
    e.bits_per_pixel = j.at("bpp").get<int>();
    e.map_blocks = j.at("map_blocks").get<int>();
    e.map_bytes = j.at("map_bytes").get<std::size_t>();
    return e;
}

// The files are stored relative to the output folder and joined to it again here. A key that is
// missing or of the wrong type throws a json::exception, which read_cache catches.
cached_group group_of(const json& j, const fs::path& folder) {
    cached_group g;
    g.inputs = j.at("inputs").get<std::string>();
    g.placed.first_palette = j.at("first_palette").get<int>();
    g.placed.first_tile = j.at("first_tile").get<int>();
    for (const json& e : j.at("extents")) g.extents.push_back(extent_of(e));
    for (const json& f : j.at("files"))
        g.files.emplace_back((folder / f.at(0).get<std::string>()).string(),
                             f.at(1).get<std::string>());
    return g;
}

} // namespace

// The state lives on xxhash's heap until the destructor frees it, and must be reset before the
// first update.
input_hash::input_hash() : state_(XXH3_createState()) {
    XXH3_64bits_reset(static_cast<XXH3_state_t*>(state_));
}
input_hash::~input_hash() { XXH3_freeState(static_cast<XXH3_state_t*>(state_)); }

void input_hash::add(std::string_view text) {
    add({reinterpret_cast<const std::uint8_t*>(text.data()), text.size()});
}

void input_hash::add(std::span<const std::uint8_t> bytes) {
    // Each ends with its length, so that no two lists of texts or files hash alike.
    XXH3_64bits_update(static_cast<XXH3_state_t*>(state_), bytes.data(), bytes.size());
    // The length is held in 64 bits whatever the width of size_t. "ab" then "c" feeds ab 2 c 1,
    // while "a" then "bc" feeds a 1 bc 2.
    const std::uint64_t size = bytes.size();
    XXH3_64bits_update(static_cast<XXH3_state_t*>(state_), &size, sizeof size);
}

// Taking the digest leaves the state as it was, so more may be added afterwards.
std::string input_hash::digest() const {
    return hex_of(XXH3_64bits_digest(static_cast<const XXH3_state_t*>(state_)));
}

std::string hash_bytes(std::span<const std::uint8_t> bytes) {
    return hex_of(XXH3_64bits(bytes.data(), bytes.size()));
}

// Returns false when the file cannot be opened, measured or read to its measured size; `bytes` may
// then be resized or partly filled. An empty file succeeds with no bytes.
bool read_whole_file(const fs::path& file, std::vector<std::uint8_t>& bytes) {
    std::ifstream in(file, std::ios::binary);
    if (!in) return false;
    in.seekg(0, std::ios::end);
    const std::streamoff size = in.tellg();
    if (size < 0) return false;
    bytes.resize(static_cast<std::size_t>(size));
    in.seekg(0);
    in.read(reinterpret_cast<char*>(bytes.data()), size);
    // A short read sets the stream's fail bit and leaves gcount below `size`, so both tests fail.
    return static_cast<bool>(in) || in.gcount() == size;
}

std::string hash_file(const fs::path& file) {
    std::vector<std::uint8_t> bytes;
    // An empty string means the file could not be read. A file of no bytes still has a hash of 16
    // digits.
    return read_whole_file(file, bytes) ? hash_bytes(bytes) : std::string{};
}

std::string identify_program() {
    std::string id = version_text();
    if (!id.empty() && id.back() == '\n') id.pop_back();
    // The executable itself, so that a program built anew converts anew.
    const std::string self = hash_file("/proc/self/exe");
    // Where the executable cannot be read, the version text alone identifies the program.
    return self.empty() ? id : id + " " + self;
}

build_cache read_cache(const fs::path& folder) {
    build_cache cache;
    std::vector<std::uint8_t> bytes;
    // No cache file, as before a first build, gives an empty cache and not an error.
    if (!read_whole_file(folder / cache_file_name, bytes)) return cache;
    try {
        const json j = json::parse(bytes.begin(), bytes.end());
        cache.program = j.at("program").get<std::string>();
        for (const auto& [name, g] : j.at("groups").items())
            cache.groups[name] = group_of(g, folder);
    } catch (const json::exception&) {
        // `cache` may already hold the program and some of the groups when a later one throws, so
        // a new one is returned in its place.
        return {}; // a cache that cannot be read is none: every group is converted again
    }
    return cache;
}

std::vector<std::uint8_t> encode_cache(const build_cache& cache, const fs::path& folder) {
    // Made an object, and the lists below arrays, so that empty ones are written as {} and [] and
    // not as null.
    json groups = json::object();
    for (const auto& [name, g] : cache.groups) {
        json extents = json::array(), files = json::array();
        for (const asset_extent& e : g.extents) extents.push_back(json_of(e));
        // Each file is a pair, its path first and its hash second, in the order group_of reads
        // them.
        for (const auto& [path, hash] : g.files)
            files.push_back({fs::path(path).lexically_relative(folder).generic_string(), hash});
        groups[name] = {{"inputs", g.inputs},
                        {"first_palette", g.placed.first_palette},
                        {"first_tile", g.placed.first_tile},
                        {"extents", extents},
                        {"files", files}};
    }
    const std::string text = json{{"program", cache.program}, {"groups", groups}}.dump(1) + "\n";
    return {text.begin(), text.end()};
}

} // namespace vardel
