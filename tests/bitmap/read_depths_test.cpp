// Bitmaps of 1, 2, 4 and 16 bits and run-length streams: each read as the 8-bit or 32-bit picture
// that the rest of the program takes.
#include "bitmap/bitmap.h"
#include "support/fixtures.h"
#include "tiles/tiles.h"

#include <gtest/gtest.h>

#include <csignal>
#include <fstream>
#include <sstream>
#include <sys/stat.h>
#include <thread>

namespace vardel {
namespace {

using test::read_bytes;
using test::read_outcome;
using test::rgb8;

void put(std::vector<std::uint8_t>& b, std::size_t at, std::uint32_t v, int n) {
    for (int i = 0; i < n; ++i)
        b.at(at + static_cast<std::size_t>(i)) = static_cast<std::uint8_t>(v >> (8 * i));
}

// How a file stores its picture.
struct file_form {
    int bits = 8;
    std::uint32_t compression = 0;
    std::uint32_t header_size = 40;
    std::uint32_t colors_used = 0; // biClrUsed
    bool top_down = false;
};

// A bitmap file: the headers, the masks at byte 40 of the info header (inside a larger header,
// else right after it), the color table, then `rows` (or a run-length stream) at once.
std::vector<std::uint8_t> encode_file(const file_form& f, int width, int height,
                                      const std::vector<rgb8>& table,
                                      const std::vector<std::uint32_t>& masks,
                                      const std::vector<std::uint8_t>& rows) {
    std::vector<std::uint8_t> b(14 + std::max<std::size_t>(f.header_size, 40 + 4 * masks.size()));
    put(b, 0, 0x4D42, 2);
    put(b, 14, f.header_size, 4);
    put(b, 18, static_cast<std::uint32_t>(width), 4);
    put(b, 22, static_cast<std::uint32_t>(f.top_down ? -height : height), 4);
    put(b, 26, 1, 2);
    put(b, 28, static_cast<std::uint32_t>(f.bits), 2);
    put(b, 30, f.compression, 4);
    put(b, 34, static_cast<std::uint32_t>(rows.size()), 4);
    put(b, 46, f.colors_used, 4);
    for (std::size_t i = 0; i < masks.size(); ++i) put(b, 54 + 4 * i, masks[i], 4);
    for (const rgb8& c : table) b.insert(b.end(), {c.blue, c.green, c.red, 0});
    put(b, 10, static_cast<std::uint32_t>(b.size()), 4);
    b.insert(b.end(), rows.begin(), rows.end());
    put(b, 2, static_cast<std::uint32_t>(b.size()), 4);
    return b;
}

// Rows of `bits` a pixel, each padded to 4 bytes, the leftmost pixel in the high bits; `indices`
// row-major from the top.
std::vector<std::uint8_t> pack_rows(int bits, int width, int height,
                                    const std::vector<std::uint8_t>& indices, bool top_down) {
    const auto stride = static_cast<std::size_t>(row_stride_for(width, bits));
    std::vector<std::uint8_t> rows(stride * static_cast<std::size_t>(height), 0);
    for (int y = 0; y < height; ++y) {
        const auto stored = static_cast<std::size_t>(top_down ? y : height - 1 - y);
        for (int x = 0; x < width; ++x) {
            const int bit = x * bits;
            rows[stored * stride + static_cast<std::size_t>(bit / 8)] |= static_cast<std::uint8_t>(
                indices[static_cast<std::size_t>(y * width + x)] << (8 - bits - bit % 8));
        }
    }
    return rows;
}

std::vector<rgb8> colors(int n) {
    std::vector<rgb8> t;
    for (int i = 0; i < n; ++i)
        t.push_back({static_cast<std::uint8_t>(40 * i + 7), static_cast<std::uint8_t>(250 - 13 * i),
                     static_cast<std::uint8_t>(i * i + 1)});
    return t;
}

// No two rows alike, every index the bits can hold.
std::vector<std::uint8_t> indices_of(int bits, int width, int height) {
    std::vector<std::uint8_t> indices;
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x)
            indices.push_back(static_cast<std::uint8_t>((x * 3 + y * 5 + x * y) % (1 << bits)));
    return indices;
}

// Every form of every palettised depth gives the pixels and table of the canonical 8-bit file
// of the same indices, and biClrUsed counts the entries as an 8-bit file does. 13 pixels a row
// leave the last byte partly used and fill bytes after it.
TEST(read_depths, reads_palettised_pixels_as_8_bit_indices) {
    const int w = 13, h = 8;
    struct form {
        const char* name;
        std::uint32_t header_size;
        bool short_table; // one entry fewer than the bits can name, given in biClrUsed
        bool top_down;
    };
    const form forms[] = {
        {"whole table", 40, false, false},
        {"short table, top-down", 40, true, true},
        {"OS/2 2.x header of 64 bytes", 64, false, false},
        {"V5 header, short table", 124, true, false},
    };
    for (const int bits : {1, 2, 4}) {
        for (const form& f : forms) {
            SCOPED_TRACE(testing::Message() << bits << " bits, " << f.name);
            const int entries = (1 << bits) - (f.short_table ? 1 : 0);
            const std::vector<rgb8> table = colors(entries);
            const auto indices = indices_of(bits, w, h);
            const file_form ff{bits, 0, f.header_size,
                               f.short_table ? static_cast<std::uint32_t>(entries) : 0, f.top_down};
            const read_outcome r = read_bytes(
                encode_file(ff, w, h, table, {}, pack_rows(bits, w, h, indices, f.top_down)));
            ASSERT_EQ(r.status, 0) << r.messages;
            EXPECT_EQ(r.messages, "\nDimensions cropped to multiples of 8");
            const read_outcome twin = read_bytes(test::encode_bmp8(w, h, indices, table));
            EXPECT_EQ(r.image.pixels, twin.image.pixels);
            EXPECT_EQ(r.image.color_table, twin.image.color_table);
            const BITMAPINFOHEADER& ih = r.image.info_header;
            EXPECT_EQ(ih.biBitCount, 8);
            EXPECT_EQ(ih.biCompression, 0u);
            EXPECT_EQ(ih.biHeight, h);
            EXPECT_EQ(ih.biClrUsed, static_cast<std::uint32_t>(entries));
        }
    }
}

// The rows must lie in the file, all but the last row's fill bytes.
TEST(read_depths, a_palettised_file_must_hold_its_rows) {
    const int w = 13, h = 8; // 1 bit: 2 bytes of pixels in a 4-byte row
    const auto indices = indices_of(1, w, h);
    const auto file = encode_file({1}, w, h, colors(2), {}, pack_rows(1, w, h, indices, false));
    auto no_fill = file;
    no_fill.resize(file.size() - 2);
    const read_outcome r = read_bytes(no_fill);
    ASSERT_EQ(r.status, 0) << r.messages;
    EXPECT_EQ(r.image.pixels, read_bytes(file).image.pixels);
    auto cut = file;
    cut.resize(file.size() - 3);
    EXPECT_EQ(read_bytes(cut).messages,
              "\nDimensions cropped to multiples of 8\nFile is truncated");
}

// A run-length stream and the picture it draws: rows from the bottom, a hex digit a pixel.
struct stream_case {
    const char* name;
    int bits;
    std::vector<std::uint8_t> stream;
    std::vector<std::string> rows; // from the bottom, 7 pixels each
};

const int stream_width = 7, stream_height = 3;

std::vector<std::uint8_t> run_length_file(int bits, int width, int height,
                                          const std::vector<std::uint8_t>& stream) {
    return encode_file({bits, bits == 8 ? 1u : 2u, 40, 16}, width, height, colors(16), {}, stream);
}

class read_run_lengths : public testing::TestWithParam<stream_case> {};

TEST_P(read_run_lengths, draws_what_windows_draws) {
    const stream_case& c = GetParam();
    const read_outcome r =
        read_bytes(run_length_file(c.bits, stream_width, stream_height, c.stream));
    ASSERT_EQ(r.status, 0) << r.messages;
    EXPECT_EQ(r.messages, "\nDimensions cropped to multiples of 8");
    EXPECT_EQ(r.image.info_header.biBitCount, 8);
    EXPECT_EQ(r.image.info_header.biCompression, 0u);
    ASSERT_EQ(r.image.pixels.size(), 8u * stream_height);
    std::vector<std::string> rows;
    for (std::size_t y = 0; y < stream_height; ++y) {
        std::string row;
        for (std::size_t x = 0; x < stream_width; ++x)
            row += "0123456789abcdef"[r.image.pixels[8 * y + x] & 15];
        rows.push_back(row);
        EXPECT_EQ(r.image.pixels[8 * y + 7], 0) << "fill byte of row " << y;
    }
    EXPECT_EQ(rows, c.rows);
}

INSTANTIATE_TEST_SUITE_P(
    read_depths, read_run_lengths,
    testing::Values(
        stream_case{"rle8_runs_lines_and_end",
                    8,
                    {3, 7, 4, 9, 0, 0, 7, 1, 0, 1},
                    {"7779999", "1111111", "0000000"}},
        // Three indices take three bytes and one of padding.
        stream_case{
            "rle8_list_padded", 8, {0, 3, 4, 5, 6, 0, 4, 8}, {"4568888", "0000000", "0000000"}},
        stream_case{"rle8_move", 8, {1, 3, 0, 2, 2, 1, 1, 4}, {"3000000", "0004000", "0000000"}},
        // No line wraps: what lies past the edge is dropped, and so is what follows on that line.
        stream_case{"rle8_run_past_the_edge",
                    8,
                    {9, 2, 1, 5, 0, 0, 1, 6},
                    {"2222222", "6000000", "0000000"}},
        stream_case{"rle8_list_past_the_edge",
                    8,
                    {0, 8, 1, 2, 3, 4, 5, 6, 7, 8, 1, 9},
                    {"1234567", "0000000", "0000000"}},
        stream_case{"rle8_move_past_the_edge",
                    8,
                    {2, 1, 0, 2, 9, 0, 1, 3, 0, 0, 1, 5},
                    {"1100000", "5000000", "0000000"}},
        stream_case{"rle8_move_above_the_top",
                    8,
                    {1, 1, 0, 2, 0, 5, 1, 7},
                    {"1000000", "0000000", "0000000"}},
        // Without its end code the stream ends where the file does.
        stream_case{"rle8_no_end_code", 8, {7, 4, 0, 0, 2, 3}, {"4444444", "3300000", "0000000"}},
        stream_case{
            "rle8_list_cut_short", 8, {1, 1, 0, 5, 1, 2, 3}, {"1000000", "0000000", "0000000"}},
        stream_case{"rle8_lone_last_byte", 8, {2, 5, 3}, {"5500000", "0000000", "0000000"}},
        stream_case{"rle8_lines_past_the_top",
                    8,
                    {0, 0, 0, 0, 0, 0, 2, 1},
                    {"0000000", "0000000", "0000000"}},
        // A run alternates the two halves of its byte, the high one first.
        stream_case{"rle4_runs", 4, {5, 0x12, 0, 0, 3, 0x34}, {"1212100", "3430000", "0000000"}},
        stream_case{"rle4_each_run_starts_high",
                    4,
                    {1, 0x10, 3, 0x23, 3, 0x45},
                    {"1232454", "0000000", "0000000"}},
        // Five indices take three bytes and one of padding; three take two and none.
        stream_case{"rle4_lists",
                    4,
                    {0, 5, 0x12, 0x34, 0x50, 0, 2, 0x67, 0, 0, 0, 3, 0xAB, 0xC0, 1, 0xD0},
                    {"1234567", "abcd000", "0000000"}},
        stream_case{"rle4_list_past_the_edge",
                    4,
                    {0, 9, 0x12, 0x34, 0x56, 0x78, 0x9A, 0, 1, 0xF0, 0, 0, 1, 0xE0},
                    {"1234567", "e000000", "0000000"}}),
    [](const auto& info) { return info.param.name; });

TEST(read_depths, refuses_run_lengths_it_does_not_take) {
    const std::vector<std::uint8_t> stream{8, 1, 0, 1};
    auto top_down = run_length_file(8, 8, 8, stream);
    put(top_down, 22, static_cast<std::uint32_t>(-8), 4);
    auto rle4_in_8_bits = run_length_file(8, 8, 8, stream);
    put(rle4_in_8_bits, 30, 2, 4);
    auto rle8_in_4_bits = run_length_file(4, 8, 8, stream);
    put(rle8_in_4_bits, 30, 1, 4);
    for (const auto& file : {top_down, rle4_in_8_bits, rle8_in_4_bits})
        EXPECT_EQ(read_bytes(file).messages, "\nCompressed bitmaps are not supported");
}

// A stream must hold a byte for each 1024 pixels: 1025 x 8 pixels take 9 bytes, at 8 bits as at
// 4; 16384 x 16384 pixels are refused in a tiny file.
TEST(read_depths, a_run_length_file_must_hold_a_byte_for_each_1024_pixels) {
    const std::vector<std::uint8_t> nine{0, 1, 0, 0, 0, 0, 0, 0, 0};
    for (const int bits : {8, 4}) {
        SCOPED_TRACE(testing::Message() << bits << " bits");
        const read_outcome r = read_bytes(run_length_file(bits, 1025, 8, nine));
        ASSERT_EQ(r.status, 0) << r.messages;
        EXPECT_EQ(r.image.pixels, std::vector<std::uint8_t>(1028 * 8, 0));
        const std::vector<std::uint8_t> eight(nine.begin(), nine.end() - 1);
        EXPECT_EQ(read_bytes(run_length_file(bits, 1025, 8, eight)).messages,
                  "\nDimensions cropped to multiples of 8\nFile is truncated");
    }
    EXPECT_EQ(read_bytes(run_length_file(8, 16384, 16384, {0, 1})).messages, "\nFile is truncated");
    EXPECT_EQ(read_bytes(run_length_file(8, 8, 8, {})).messages, "\nFile is truncated");
}

// A stream of a run a pixel (RLE8) or two (RLE4), 10 KB and more, read in many pieces: the
// picture of the same indices uncompressed.
std::vector<std::uint8_t> runs_of(int bits, int width, int height,
                                  const std::vector<std::uint8_t>& indices) {
    std::vector<std::uint8_t> s;
    for (int y = height - 1; y >= 0; --y) {
        for (int x = 0; x < width; x += bits == 8 ? 1 : 2) {
            const auto at = static_cast<std::size_t>(y * width + x);
            s.insert(s.end(), {static_cast<std::uint8_t>(bits == 8 ? 1 : 2),
                               static_cast<std::uint8_t>(
                                   bits == 8 ? indices[at] : indices[at] << 4 | indices[at + 1])});
        }
        s.insert(s.end(), {0, 0});
    }
    s.insert(s.end(), {0, 1});
    return s;
}

TEST(read_depths, reads_a_long_stream_as_the_picture_uncompressed) {
    const int w = 72, h = 72;
    for (const int bits : {8, 4}) {
        SCOPED_TRACE(testing::Message() << bits << " bits");
        const auto indices = indices_of(4, w, h);
        const auto stream = runs_of(bits, w, h, indices);
        ASSERT_GT(stream.size(), 5000u);
        const read_outcome r = read_bytes(run_length_file(bits, w, h, stream));
        ASSERT_EQ(r.status, 0) << r.messages;
        const read_outcome twin = read_bytes(test::encode_bmp8(w, h, indices, colors(16)));
        EXPECT_EQ(r.image.pixels, twin.image.pixels);
        EXPECT_EQ(r.image.color_table, twin.image.color_table);
    }
}

// 16-bit pixels, little-endian, rows padded to 4 bytes; `values` row-major from the top.
std::vector<std::uint8_t> pack_16(int width, int height, const std::vector<std::uint16_t>& values,
                                  bool top_down) {
    const auto stride = static_cast<std::size_t>(row_stride_for(width, 16));
    std::vector<std::uint8_t> rows(stride * static_cast<std::size_t>(height), 0);
    for (int y = 0; y < height; ++y) {
        const auto stored = static_cast<std::size_t>(top_down ? y : height - 1 - y);
        for (int x = 0; x < width; ++x)
            put(rows, stored * stride + 2 * static_cast<std::size_t>(x),
                values[static_cast<std::size_t>(y * width + x)], 2);
    }
    return rows;
}

struct bgra {
    std::uint8_t blue, green, red, alpha;
    friend bool operator==(const bgra&, const bgra&) = default;
    friend std::ostream& operator<<(std::ostream& os, const bgra& c) {
        return os << int{c.blue} << ',' << int{c.green} << ',' << int{c.red} << ',' << int{c.alpha};
    }
};

// The pixels of a 32-bit picture, row-major from the top.
std::vector<bgra> pixels_of(const bitmap& image) {
    const BITMAPINFOHEADER& ih = image.info_header;
    std::vector<bgra> out;
    for (int y = ih.biHeight - 1; y >= 0; --y)
        for (int x = 0; x < ih.biWidth; ++x) {
            const std::uint8_t* p = &image.pixels[4 * static_cast<std::size_t>(y * ih.biWidth + x)];
            out.push_back({p[0], p[1], p[2], p[3]});
        }
    return out;
}

// Each channel scaled from its own width to 8 bits and rounded: 16 of 31 is 132, 32 of 63 is
// 130; BI_RGB's top bit is unused, and alpha 7 of 15 (119) is transparent, 8 (136) is not.
TEST(read_depths, reads_16_bit_pixels_as_32_bit_ones) {
    struct form {
        const char* name;
        file_form file;
        std::vector<std::uint32_t> masks;
        std::vector<std::uint16_t> values; // 3 x 2 pixels
        std::vector<bgra> levels;
    };
    const form forms[] = {
        {"BI_RGB 5-5-5",
         {16},
         {},
         {0x7FFF, 0xFC00, 0x0210, 0x001F, 0x8000, 0x03E0},
         {{255, 255, 255, 255},
          {0, 0, 255, 255},
          {132, 132, 0, 255},
          {255, 0, 0, 255},
          {0, 0, 0, 255},
          {0, 255, 0, 255}}},
        {"5-6-5 bit fields, top-down",
         {16, 3, 40, 0, true},
         {0xF800, 0x07E0, 0x001F},
         {0xFFFF, 0x0400, 0x8010, 0x07E0, 0x0001, 0xF800},
         {{255, 255, 255, 255},
          {0, 130, 0, 255},
          {132, 0, 132, 255},
          {0, 255, 0, 255},
          {8, 0, 0, 255},
          {0, 0, 255, 255}}},
        {"4-4-4-4 with alpha in a V5 header",
         {16, 3, 124},
         {0x0F00, 0x00F0, 0x000F, 0xF000},
         {0xFFFF, 0x7F00, 0x80F0, 0x0000, 0xF00F, 0x1234},
         {{255, 255, 255, 255},
          {0, 0, 255, 119},
          {0, 255, 0, 136},
          {0, 0, 0, 0},
          {255, 0, 0, 255},
          {68, 51, 34, 17}}},
    };
    for (const form& f : forms) {
        SCOPED_TRACE(f.name);
        const auto rows = pack_16(3, 2, f.values, f.file.top_down);
        const read_outcome r = read_bytes(encode_file(f.file, 3, 2, {}, f.masks, rows));
        ASSERT_EQ(r.status, 0) << r.messages;
        EXPECT_EQ(r.image.info_header.biBitCount, 32);
        EXPECT_EQ(r.image.info_header.biCompression, 0u);
        EXPECT_TRUE(r.image.color_table.empty());
        EXPECT_EQ(pixels_of(r.image), f.levels);
    }
    const auto rows = pack_16(3, 2, forms[0].values, false);
    EXPECT_EQ(read_bytes(encode_file({16, 3}, 3, 2, {}, {0xF0F0, 0x0F00, 0x000F}, rows)).messages,
              "\nDimensions cropped to multiples of 8\nBad bitmap bit fields");
}

read_outcome read_path(const std::string& path) {
    read_outcome r;
    std::ostringstream messages;
    r.status = read_bitmap(path, r.image, messages);
    r.messages = messages.str();
    return r;
}

// Files of every new kind, whole and damaged.
std::vector<std::vector<std::uint8_t>> new_kinds() {
    const int w = 40, h = 24;
    const auto indices = indices_of(4, w, h);
    std::vector<std::vector<std::uint8_t>> files = {
        encode_file({1, 0, 64, 0, true}, w, h, colors(2), {},
                    pack_rows(1, w, h, indices_of(1, w, h), true)),
        encode_file({4, 0, 124, 9}, w, h, colors(9), {}, pack_rows(4, w, h, indices, false)),
        run_length_file(8, w, h, runs_of(8, w, h, indices)),
        run_length_file(4, w, h, runs_of(4, w, h, indices)),
        encode_file({16, 3, 40, 256, true}, 9, 8, colors(256), {0xF800, 0x07E0, 0x001F},
                    pack_16(9, 8, std::vector<std::uint16_t>(72, 0x1234), true)),
    };
    auto cut_stream = files[2];
    cut_stream.resize(cut_stream.size() - 700);
    auto cut_rows = files[0];
    cut_rows.resize(cut_rows.size() - 5);
    files.push_back(cut_stream);
    files.push_back(cut_rows);
    return files;
}

// The file path reads forward and passes over what it skips: the outcome must not differ.
TEST(read_depths, reads_files_from_disk_and_pipes_as_from_memory) {
    std::signal(SIGPIPE, SIG_IGN); // a reader that stops early must not end the test
    test::temp_dir dir;
    const std::string fifo = dir / "fifo";
    ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
    for (const auto& bytes : new_kinds()) {
        const read_outcome from_memory = read_bytes(bytes);
        test::write_file(dir / "in.bmp", bytes);
        std::thread writer([&] {
            std::ofstream out(fifo, std::ios::binary);
            out.write(reinterpret_cast<const char*>(bytes.data()),
                      static_cast<std::streamsize>(bytes.size()));
        });
        const read_outcome from_pipe = read_path(fifo);
        writer.join();
        for (const read_outcome& r : {read_path(dir / "in.bmp"), from_pipe}) {
            EXPECT_EQ(r.status, from_memory.status);
            EXPECT_EQ(r.messages, from_memory.messages);
            EXPECT_EQ(r.image.pixels, from_memory.image.pixels);
            EXPECT_EQ(r.image.color_table, from_memory.image.color_table);
        }
    }
}

} // namespace
} // namespace vardel
