// The run-length streams of BI_RLE8 and BI_RLE4 bitmaps, drawn as Windows draws them.
//
// Each code is two bytes. A count above 0 draws that many pixels of the second byte (RLE4: its
// high and low halves in turn, high first). A count of 0 is an escape: 0 ends the line, 1 ends
// the picture, 2 moves right and up by the next two bytes, and 3 or more gives that many pixels
// one by one (RLE4: two a byte, high first) in bytes padded to an even count.
//
// Where the stream is unsound this follows Windows' GDI (and Wine, which copies it): pixels past
// the right edge are dropped and the codes after them carry on from the edge, never wrapping to
// the next line; nothing is drawn above the top row; a move past the edge stops there. A stream
// that ends without its end code leaves the rest undrawn, as do a code, a move or a list of
// pixels that it does not hold whole. Pixels that no code draws are index 0 (Windows leaves them
// as they were; viewers show color 0, black or transparency).
#include "bitmap/bitmap.h"
#include "bitmap/depths.h"

#include <algorithm>
#include <array>

namespace vardel {
namespace {

// The stream's bytes one at a time, fetched in pieces.
struct stream_bytes {
    const read_more& read;
    std::array<std::uint8_t, 4096> piece{};
    std::size_t at = 0, end = 0;

    // The next byte, or -1 when the stream has ended.
    int next() {
        if (at == end) {
            at = 0;
            end = read(piece);
            if (end == 0) return -1;
        }
        return piece[at++];
    }

    // Fills all of `out`; false when the stream ends first.
    bool take(std::span<std::uint8_t> out) {
        for (std::uint8_t& b : out) {
            const int v = next();
            if (v < 0) return false;
            b = static_cast<std::uint8_t>(v);
        }
        return true;
    }
};

// Where the next pixel goes: column x of row y from the bottom.
struct pen {
    std::uint64_t x = 0, y = 0;
};

// Puts pixel k of a run at the pen, unless it lies past the right edge.
struct row_writer {
    std::span<std::uint8_t> indices;
    std::uint64_t width = 0, stride = 0;

    void put(const pen& p, std::uint64_t k, std::uint8_t index) const {
        if (p.x + k < width) indices[p.y * stride + p.x + k] = index;
    }
};

// The index of pixel k of an RLE4 byte pair or list: high half first.
std::uint8_t nibble(std::uint8_t b, std::uint64_t k) {
    return static_cast<std::uint8_t>(k % 2 == 0 ? b >> 4 : b & 0x0F);
}

} // namespace

void decode_run_lengths(const read_more& read, int bits, std::int32_t width, std::uint64_t height,
                        std::span<std::uint8_t> indices) {
    stream_bytes in{read};
    const row_writer out{indices, static_cast<std::uint64_t>(width), row_stride_for(width, 8)};
    pen p;
    std::array<std::uint8_t, 255> list{};
    while (p.y < height) {
        const int count = in.next(), value = in.next();
        if (value < 0) return;
        const auto n = static_cast<std::uint64_t>(count > 0 ? count : value);
        if (count > 0) { // a run of one index (RLE4: two in turn)
            const auto v = static_cast<std::uint8_t>(value);
            for (std::uint64_t k = 0; k < n; ++k) out.put(p, k, bits == 8 ? v : nibble(v, k));
        } else if (value == 0) { // end of line
            p = {0, p.y + 1};
            continue;
        } else if (value == 1) { // end of picture
            return;
        } else if (value == 2) { // move right and up
            std::array<std::uint8_t, 2> move{};
            if (!in.take(move)) return;
            p = {std::min(out.width, p.x + move[0]), p.y + move[1]};
            continue;
        } else { // a list of indices, padded to an even count of bytes
            const std::size_t size = bits == 8 ? n : (n + 1) / 2;
            if (!in.take(std::span(list).first(size))) return;
            for (std::uint64_t k = 0; k < n; ++k)
                out.put(p, k, bits == 8 ? list[k] : nibble(list[k / 2], k));
            if (size % 2 != 0 && in.next() < 0) return;
        }
        p.x = std::min(out.width, p.x + n);
    }
}

} // namespace vardel
