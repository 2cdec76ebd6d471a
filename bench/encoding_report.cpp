// What LZ77 makes of the tiles and maps of each picture, and how long it takes on the tiles;
// each stream is unpacked and compared before it is timed.
#include "bench.h"
#include "bitmap/bitmap.h"
#include "encode/encode.h"

#include <algorithm>
#include <chrono>
#include <iostream>
#include <sstream>

namespace vardel::bench {
namespace {

// The plain LZ77 unpacking (LZ77UnCompWram): flag bytes, bytes as they are and copies.
std::vector<std::uint8_t> unpack_lz77(const std::vector<std::uint8_t>& stream) {
    std::vector<std::uint8_t> out;
    // Anything without the 0x10 type byte and a full four-byte header unpacks to nothing, which
    // the caller's comparison then sees as a mismatch for non-empty data.
    if (stream.size() < 4 || stream[0] != 0x10) return out;
    // The unpacked size is 24 bits, lowest byte first: a header of 10 00 08 00 gives 0x0800 = 2048
    // bytes.
    const std::size_t size = stream[1] | stream[2] << 8 | stream[3] << 16;
    for (std::size_t at = 4; out.size() < size && at < stream.size();) {
        const std::uint8_t flags = stream[at++];
        // Flags are read from the top bit down. The last flag byte may have bits left over, so the
        // size is tested before each of them.
        for (int bit = 7; bit >= 0 && out.size() < size && at < stream.size(); --bit) {
            if ((flags >> bit & 1) == 0) {
                out.push_back(stream[at++]);
                continue;
            }
            if (at + 1 >= stream.size()) return {};
            // A copy packs its length less 3 into 4 bits and its distance less 1 into 12: the
            // bytes 31 05 mean 6 bytes from 262 back.
            const std::size_t length = (stream[at] >> 4) + 3u;
            const std::size_t distance = ((stream[at] & 15u) << 8 | stream[at + 1]) + 1u;
            at += 2;
            if (distance > out.size()) return {};
            // Goes byte by byte because a copy may overlap its own output: at distance 1 it
            // repeats the last byte `length` times.
            for (std::size_t k = 0; k < length; ++k) out.push_back(out[out.size() - distance]);
        }
    }
    // Not trimmed or padded to `size`: a stream that ends early or copies past the end gives
    // another length, so the comparison fails.
    return out;
}

std::string format_ratio(std::size_t packed, std::size_t plain) {
    return format("%.1f%%", 100.0 * static_cast<double>(packed) / static_cast<double>(plain));
}

// The median milliseconds of compressing `bytes`.
double time_lz77(const std::vector<std::uint8_t>& bytes, int runs) {
    std::vector<double> ms;
    for (int r = 0; r < runs; ++r) {
        // The clock covers allocating the stream but not freeing it, which happens after the time
        // is taken.
        const auto start = std::chrono::steady_clock::now();
        const std::vector<std::uint8_t> stream = compress_lz77(bytes);
        ms.push_back(
            std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start)
                .count());
    }
    // Puts only the middle value in its place, index 15 of 31 or 3 of 7. `runs` must be at least
    // 1.
    std::nth_element(ms.begin(), ms.begin() + runs / 2, ms.end());
    return ms[static_cast<std::size_t>(runs / 2)];
}

struct output_case {
    char mode = 'r';
    run_mode palettes;
};

bool print_encoding_row(const quality_picture& p, output_case c) {
    bitmap image;
    std::ostringstream messages;
    if (read_bitmap(p.file.string(), image, messages) != 0) {
        std::cerr << p.name << ": cannot read " << p.file << "\n";
        return false;
    }
    // Taken before the picture is moved into the conversion below.
    const std::int64_t pixels =
        std::int64_t{image.info_header.biWidth} * image.info_header.biHeight;
    const converted_picture d =
        convert_picture(std::move(image), c.palettes.pal_cnt, c.palettes.pal_size);
    const int pal_slots = slots_for_pal_size(c.palettes.pal_size);
    const raw_data raw = c.mode == 'd' ? encode_deduplicated(d.tiles, pal_slots).raw
                                       : encode_raw(d.tiles, pal_slots);
    const std::vector<std::uint8_t> tiles = compress_lz77(raw.gfx), map = compress_lz77(raw.map);
    // Compares length and content of both streams, so no time is printed for a stream that fails.
    if (unpack_lz77(tiles) != raw.gfx || unpack_lz77(map) != raw.map) {
        std::cerr << p.name << ": an LZ77 stream does not unpack to its bytes\n";
        return false;
    }
    std::cout << "| " << p.name << " | -" << c.mode << " " << c.palettes.pal_cnt << " "
              << c.palettes.pal_size << " | " << raw.gfx.size() << " | " << tiles.size() << " | "
              << format_ratio(tiles.size(), raw.gfx.size()) << " | "
              << format_ms(time_lz77(raw.gfx, runs_for_pixels(pixels, 31, 7))) << " | "
              << raw.map.size() << " | " << map.size() << " | "
              << format_ratio(map.size(), raw.map.size()) << " |" << std::endl;
    return true;
}

} // namespace

bool print_encoding_report(const std::vector<quality_picture>& pictures) {
    std::cout << "\n--compress=lz77: bytes of the tiles and the map, plain and compressed, and the "
                 "milliseconds of compressing the tiles (the median of several runs).\n\n"
              << "| picture | mode | tiles | LZ77 | ratio | ms | map | LZ77 | ratio |\n"
              << "|---|---|---|---|---|---|---|---|---|\n";
    bool ok = true;
    // The row is printed before `ok` is consulted, so one failure does not suppress the rows after
    // it.
    for (const quality_picture& p : pictures)
        for (const output_case c :
             {output_case{'r', {16, 0}}, output_case{'d', {16, 0}}, output_case{'r', {1, 256}}})
            ok = print_encoding_row(p, c) && ok;
    return ok;
}

} // namespace vardel::bench
