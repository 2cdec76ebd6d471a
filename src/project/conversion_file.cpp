// A group's conversion kept beside the outputs, so that a group that the plan moves is encoded at
// its new place without being converted again.
#include "common/little_endian.h"
#include "project/project_steps.h"

namespace vardel {
namespace {

// "VDC1", then the pictures, then the hash of all before it.
constexpr std::uint32_t magic = 0x31434456;

// The order and widths here are the file's format, and read_picture must follow them step by step.
// Each list has its count before it, so that the reader can check the bytes left before it
// allocates.
void write_picture(std::vector<std::uint8_t>& out, const converted_picture& p) {
    write_le(out, static_cast<std::uint32_t>(p.tiles_x), 4);
    write_le(out, static_cast<std::uint32_t>(p.tiles_y), 4);
    const group_palettes& g = p.tiles.groups;
    write_le(out, static_cast<std::uint32_t>(g.tile_groups.size()), 4);
    out.insert(out.end(), g.tile_groups.begin(), g.tile_groups.end());
    write_le(out, static_cast<std::uint32_t>(g.palette_set.size()), 4);
    // One slot count, the first palette's, stands for the whole set, so the palettes must all be
    // of one size.
    write_le(out, static_cast<std::uint32_t>(g.palette_set.empty() ? 0 : g.palette_set[0].size()),
             4);
    // The order of the three bytes must stay the one in which read_picture hands them to color6.
    for (const palette& pal : g.palette_set)
        for (const color6 c : pal) out.insert(out.end(), {c.blue, c.green, c.red});
    write_le(out, static_cast<std::uint32_t>(p.tiles.index_tiles.size()), 4);
    for (const tile_indices& t : p.tiles.index_tiles) out.insert(out.end(), t.begin(), t.end());
    write_le(out, p.frames ? 1 : 0, 1);
    if (p.frames) {
        write_le(out, static_cast<std::uint32_t>(p.frames->shape.width), 2);
        write_le(out, static_cast<std::uint32_t>(p.frames->shape.height), 2);
        write_le(out, static_cast<std::uint32_t>(p.frames->frames_x), 4);
        write_le(out, static_cast<std::uint32_t>(p.frames->frames_y), 4);
    }
}

// A cursor over the bytes whose `ok` stays false once a read has failed. Later numbers are then 0
// and has() refuses, so a caller may read several numbers and test once.
struct reader {
    std::span<const std::uint8_t> bytes;
    std::size_t pos = 0;
    bool ok = true;

    std::uint32_t number(int count) {
        ok = ok && pos + static_cast<std::size_t>(count) <= bytes.size();
        return ok ? read_le(bytes, pos, count) : 0;
    }
    // `count` items of `size` bytes: false when the bytes hold fewer.
    bool has(std::size_t count, std::size_t size) {
        // Divides instead of multiplying, so that a huge count cannot overflow: with 10 bytes left
        // and a size of 3, 3 items pass and 4 do not. `size` must not be 0.
        ok = ok && count <= (bytes.size() - pos) / size;
        return ok;
    }
};

// Returns false at the first count that the bytes cannot hold, leaving `p` partly filled.
bool read_picture(reader& r, converted_picture& p) {
    p.tiles_x = static_cast<std::int32_t>(r.number(4));
    p.tiles_y = static_cast<std::int32_t>(r.number(4));
    group_palettes& g = p.tiles.groups;
    const std::uint32_t tiles = r.number(4);
    if (!r.has(tiles, 1)) return false;
    g.tile_groups.assign(r.bytes.begin() + static_cast<std::ptrdiff_t>(r.pos),
                         r.bytes.begin() + static_cast<std::ptrdiff_t>(r.pos + tiles));
    r.pos += tiles;
    const std::uint32_t palettes = r.number(4), slots = r.number(4);
    // The product is widened first: in 32 bits, 2^24 palettes of 256 slots would wrap to 0 and
    // pass.
    if (slots > 256 || !r.has(std::size_t{palettes} * slots, 3)) return false;
    g.palette_set.assign(palettes, palette(slots));
    for (palette& pal : g.palette_set)
        for (color6& c : pal) {
            c = {r.bytes[r.pos], r.bytes[r.pos + 1], r.bytes[r.pos + 2]};
            r.pos += 3;
        }
    const std::uint32_t indexed = r.number(4);
    if (!r.has(indexed, pixels_per_tile)) return false;
    p.tiles.index_tiles.resize(indexed);
    for (tile_indices& t : p.tiles.index_tiles) {
        std::copy_n(r.bytes.begin() + static_cast<std::ptrdiff_t>(r.pos), pixels_per_tile,
                    t.begin());
        r.pos += pixels_per_tile;
    }
    // At the end of the bytes this reads 0 and skips the frames, but `ok` is then false and so is
    // the result.
    if (r.number(1) != 0) {
        frame_sheet f;
        f.shape.width = static_cast<int>(r.number(2));
        f.shape.height = static_cast<int>(r.number(2));
        f.frames_x = static_cast<std::int32_t>(r.number(4));
        f.frames_y = static_cast<std::int32_t>(r.number(4));
        p.frames = f;
    }
    return r.ok;
}

} // namespace

// The file is named by `inputs`, so a conversion is found again only under the same string.
std::filesystem::path conversion_file(const std::filesystem::path& output,
                                      const std::string& inputs) {
    return output / cache_folder_name / (inputs + ".bin");
}

std::vector<std::uint8_t> encode_conversion(std::span<const converted_picture> pictures) {
    std::vector<std::uint8_t> out;
    write_le(out, magic, 4);
    write_le(out, static_cast<std::uint32_t>(pictures.size()), 4);
    for (const converted_picture& p : pictures) write_picture(out, p);
    // Covers the magic and the count as well as the pictures, and is added as 16 characters of
    // text.
    const std::string hash = hash_bytes(out);
    out.insert(out.end(), hash.begin(), hash.end());
    return out;
}

// Where this returns false, `pictures` may hold some that were read only in part and must not be
// used.
bool decode_conversion(std::span<const std::uint8_t> bytes,
                       std::vector<converted_picture>& pictures) {
    constexpr std::size_t hash_size = 16;
    // The least is 24 bytes: 4 of magic, 4 of count and 16 of hash.
    if (bytes.size() < 8 + hash_size) return false;
    const std::span<const std::uint8_t> body = bytes.first(bytes.size() - hash_size);
    const std::string hash = hash_bytes(body);
    if (!std::equal(hash.begin(), hash.end(), bytes.end() - hash_size)) return false;
    reader r{body};
    if (r.number(4) != magic) return false;
    const std::uint32_t count = r.number(4);
    // Each picture starts with two numbers of 4 bytes, so 8 bytes apiece is a floor that bounds
    // the allocation below.
    if (count == 0 || !r.has(count, 8)) return false;
    pictures.assign(count, {});
    for (converted_picture& p : pictures)
        if (!read_picture(r, p)) return false;
    // Bytes left over after the last picture are refused too.
    return r.ok && r.pos == body.size();
}

} // namespace vardel
