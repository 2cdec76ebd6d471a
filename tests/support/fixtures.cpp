/*
 * Supplies the tests with input and reads their output back without the code under test. One part
 * makes pictures from a color function and encodes them as BMP files byte by byte; another decodes
 * written BMP, .gfx, .map and .pal data into a group, slot and 15-bit color for each pixel, so
 * that results in different forms can be compared. A small model of GBA memory is loaded with
 * palettes and tiles and then drawn layer by layer. The rest runs the program in process, pins
 * hashes, and manages temporary directories and user rights.
 */
#include "support/fixtures.h"

#include "cli/cli.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <bit>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <random>
#include <sstream>
#include <stdexcept>

#include <grp.h>
#include <sys/wait.h>
#include <unistd.h>

namespace vardel::test {
namespace {

// Appends the low n bytes of v, lowest first, which is the byte order of BMP fields: 0x4D42
// becomes 0x42, 0x4D, the letters BM. n is at most 4, as v has 32 bits.
void put(std::vector<std::uint8_t>& b, std::uint32_t v, int n) {
    for (int i = 0; i < n; ++i) b.push_back(static_cast<std::uint8_t>(v >> (8 * i)));
}

// Writes the 14-byte file header and the 40-byte info header, 54 bytes in all. encode_bmp32 later
// overwrites some of these fields by position, so their order and sizes must stay.
void put_headers(std::vector<std::uint8_t>& b, int width, int height, int bits,
                 std::uint32_t offset, std::uint32_t image_size) {
    put(b, 0x4D42, 2);
    put(b, offset + image_size, 4);
    put(b, 0, 4);
    put(b, offset, 4);
    put(b, 40, 4);
    put(b, static_cast<std::uint32_t>(width), 4);
    // A negative height, which marks rows stored from the top, survives the cast as its two's
    // complement bits.
    put(b, static_cast<std::uint32_t>(height), 4);
    put(b, 1, 2);
    put(b, static_cast<std::uint32_t>(bits), 2);
    put(b, 0, 4);
    put(b, image_size, 4);
    put(b, 2835, 4);
    put(b, 2835, 4);
    // Zero colors used means the full table for the depth, which is why encode_bmp8 writes all 256
    // entries.
    put(b, 0, 4);
    put(b, 0, 4);
}

// The slot of pixel k of `tile` in the .gfx file.
int slot_in_gfx(const std::vector<std::uint8_t>& gfx, std::size_t tile, std::size_t k,
                bool four_bits) {
    if (!four_bits) return gfx.at(tile * 64 + k);
    // Two pixels share a byte, the left one in the low half. Pixel 5 of tile 2 is in byte 2 x 32 +
    // 2 = 66, in its high half. A place past the end throws.
    const std::uint8_t byte = gfx.at(tile * 32 + k / 2);
    return k % 2 == 0 ? byte & 0x0F : byte >> 4;
}

// One pixel as the files describe it: its palette, its slot in that palette, and the 15-bit color
// found there, with red in the lowest five bits.
struct decoded_pixel {
    int group;
    int slot;
    std::uint32_t color;
};

// Every pixel of a picture of tiles_x by tiles_y tiles, from the top-left, as `decode` gives it
// for tile t and the pixel's column x and row y within the tile.
decoded_output
decode_tiles(int tiles_x, int tiles_y,
             const std::function<decoded_pixel(std::size_t t, int x, int y)>& decode) {
    decoded_output d;
    d.width = tiles_x * 8;
    d.height = tiles_y * 8;
    for (int y = 0; y < d.height; ++y) {
        for (int x = 0; x < d.width; ++x) {
            const decoded_pixel p =
                decode(static_cast<std::size_t>((y / 8) * tiles_x + x / 8), x % 8, y % 8);
            d.groups.push_back(p.group);
            d.slots.push_back(p.slot);
            d.colors.push_back(p.color);
        }
    }
    return d;
}

} // namespace

// Calls `color` once a pixel, row by row from the top. noise_picture draws from a generator inside
// it, so another order would change its pictures.
picture make_picture(int width, int height, const std::function<rgb8(int, int)>& color) {
    picture p{width, height, {}};
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x) p.pixels.push_back(color(x, y));
    return p;
}

// One draw gives all three channels of a pixel, from its low 24 bits. The same seed and size give
// the same picture.
picture noise_picture(int width, int height, std::uint32_t seed) {
    std::mt19937 random(seed);
    return make_picture(width, height, [&](int, int) {
        const auto v = random();
        return rgb8{static_cast<std::uint8_t>(v), static_cast<std::uint8_t>(v >> 8),
                    static_cast<std::uint8_t>(v >> 16)};
    });
}

// Draws each number k / copies as a black and white tile, and `copies` times in a row, mirrored by
// turns: copy 1 left to right, copy 2 top to bottom, copy 3 both ways. A fifth copy would repeat
// an orientation. `copies` must not be 0.
picture numbered_tiles_picture(int tiles_x, int tiles_y, int copies) {
    return make_picture(tiles_x * 8, tiles_y * 8, [=](int x, int y) {
        const int k = (y / 8) * tiles_x + x / 8, copy = k % copies;
        const int tx = copy % 2 == 1 ? 7 - x % 8 : x % 8, ty = copy >= 2 ? 7 - y % 8 : y % 8;
        bool white;
        // The border is black but for one white corner, which shows how the tile is turned. The
        // inner 6x6 pixels hold the number's bits, lowest first. With 4 copies, tile 7 is number 1
        // as copy 3: its corner is at (7, 7) and its one white bit at (6, 6).
        if (tx == 0 || tx == 7 || ty == 0 || ty == 7)
            white = tx == 0 && ty == 0;
        else
            white = (static_cast<std::uint64_t>(k / copies) >> ((ty - 1) * 6 + (tx - 1)) & 1) != 0;
        const std::uint8_t level = white ? 255 : 0;
        return rgb8{level, level, level};
    });
}

std::vector<std::uint8_t> encode_bmp24(const picture& p) {
    // Rows are padded to a multiple of four bytes: 5 pixels take 15 bytes, and (15 + 3) & ~3 gives
    // 16.
    const int stride = (3 * p.width + 3) & ~3;
    std::vector<std::uint8_t> b;
    put_headers(b, p.width, p.height, 24, 54, static_cast<std::uint32_t>(stride * p.height));
    // A positive height means that the file starts with the bottom row.
    for (int y = p.height - 1; y >= 0; --y) {
        for (int x = 0; x < p.width; ++x) {
            const rgb8 c = p.at(x, y);
            b.insert(b.end(), {c.blue, c.green, c.red});
        }
        for (int f = 3 * p.width; f < stride; ++f) b.push_back(0);
    }
    return b;
}

std::vector<std::uint8_t> encode_bmp8(int width, int height,
                                      const std::vector<std::uint8_t>& indices,
                                      const std::vector<rgb8>& table) {
    const int stride = (width + 3) & ~3;
    std::vector<std::uint8_t> b;
    // The pixels start after 14 + 40 bytes of headers and 256 entries of 4 bytes, at 1078. A
    // shorter table is filled up with default colors so that this offset holds.
    put_headers(b, width, height, 8, 1078, static_cast<std::uint32_t>(stride * height));
    for (int i = 0; i < 256; ++i) {
        const rgb8 c =
            i < static_cast<int>(table.size()) ? table[static_cast<std::size_t>(i)] : rgb8{};
        b.insert(b.end(), {c.blue, c.green, c.red, 0});
    }
    for (int y = height - 1; y >= 0; --y) {
        // `indices` runs from the top row down, while the file is written from the bottom up.
        for (int x = 0; x < width; ++x)
            b.push_back(indices[static_cast<std::size_t>(y * width + x)]);
        for (int f = width; f < stride; ++f) b.push_back(0);
    }
    return b;
}

std::vector<std::uint8_t> encode_bmp32(const picture& p, const std::vector<std::uint8_t>& alpha,
                                       const bmp32_form& form) {
    // Scales a level to the width of its mask, rounded to nearest, and moves it into place. Level
    // 128 under mask 0x7C00 gives (128 x 31 x 2 + 255) / 510 = 16, shifted up by 10. The bits of a
    // mask must adjoin.
    const auto pack = [](std::uint8_t level, std::uint32_t mask) {
        // A channel without a mask adds nothing. It must leave early, as the shift would otherwise
        // be 32, the full width of the type.
        if (mask == 0) return std::uint32_t{0};
        const int shift = std::countr_zero(mask);
        const std::uint64_t top = mask >> shift;
        return static_cast<std::uint32_t>((level * top * 2 + 255) / 510) << shift;
    };
    const bool with_masks = form.compression != 0;
    const std::size_t mask_count = form.header_size >= 56 || form.compression == 6 ? 4 : 3;
    // The masks lie at byte 40 of the info header, inside it or past its end; the rows follow
    // both.
    const auto masks_end = static_cast<std::uint32_t>(40 + 4 * mask_count);
    // With masks and a 40-byte header, three masks end at 52 and the pixels start at 66. A
    // 124-byte header already contains its masks, so the pixels start at 138.
    const std::uint32_t offset =
        14 + (with_masks ? std::max(form.header_size, masks_end) : form.header_size);
    const auto pixels = static_cast<std::uint32_t>(p.width * p.height);
    std::vector<std::uint8_t> b;
    put_headers(b, p.width, form.top_down ? -p.height : p.height, 32, offset, 4 * pixels);
    // Makes room for the masks and the rest of a longer header, all zero until set. The fields
    // put_headers filled in for a plain 40-byte header are then corrected in place.
    b.resize(offset, 0);
    b[14] = static_cast<std::uint8_t>(form.header_size); // below 256: one byte holds it
    b[30] = static_cast<std::uint8_t>(form.compression);
    if (with_masks)
        for (std::size_t i = 0; i < mask_count; ++i)
            for (int k = 0; k < 4; ++k)
                b[54 + 4 * i + static_cast<std::size_t>(k)] =
                    static_cast<std::uint8_t>(form.masks[i] >> (8 * k));
    for (int row = 0; row < p.height; ++row) {
        const int y = form.top_down ? row : p.height - 1 - row;
        for (int x = 0; x < p.width; ++x) {
            const rgb8 c = p.at(x, y);
            // The masks place the channels even when compression is 0 and they are not written to
            // the file. `form` must then hold the layout a reader assumes without masks. Pixels of
            // 4 bytes need no row padding.
            put(b,
                pack(c.red, form.masks[0]) | pack(c.green, form.masks[1]) |
                    pack(c.blue, form.masks[2]) |
                    pack(alpha[static_cast<std::size_t>(y * p.width + x)], form.masks[3]),
                4);
        }
    }
    return b;
}

// Status and messages are kept side by side, so a test can check a refusal as well as a picture
// that was read.
read_outcome read_bytes(const std::vector<std::uint8_t>& file) {
    read_outcome r;
    std::ostringstream messages;
    r.status = read_bitmap_bytes(file, r.image, messages);
    r.messages = messages.str();
    return r;
}

picture middle_of_picture(const std::filesystem::path& file, int width, int height) {
    bitmap image;
    std::ostringstream messages;
    if (read_bitmap(file.string(), image, messages) != 0)
        throw std::runtime_error("cannot read " + file.string());
    const BITMAPINFOHEADER& ih = image.info_header;
    if (width > ih.biWidth || height > ih.biHeight)
        throw std::runtime_error(file.string() + " is smaller than the part wanted");
    // An odd remainder goes to the right and the bottom: 101 columns out of 240 leave 69 on the
    // left and 70 on the right.
    const int left = (ih.biWidth - width) / 2, top = (ih.biHeight - height) / 2;
    const auto stride = static_cast<std::size_t>(row_stride_for(ih.biWidth, ih.biBitCount));
    return make_picture(width, height, [&](int x, int y) {
        // The reader's rows run from the bottom.
        const std::size_t row = static_cast<std::size_t>(ih.biHeight - 1 - (top + y)) * stride;
        const std::uint8_t* p = image.pixels.data() + row;
        // An 8-bit pixel is an index into a table with 4 bytes an entry, the fourth unused here.
        // Any other depth is read as three bytes a pixel.
        if (ih.biBitCount == 8) {
            const std::size_t entry = 4u * p[left + x];
            return rgb8{image.color_table[entry], image.color_table[entry + 1],
                        image.color_table[entry + 2]};
        }
        p += 3 * static_cast<std::size_t>(left + x);
        return rgb8{p[0], p[1], p[2]};
    });
}

void write_file(const std::filesystem::path& path, const std::vector<std::uint8_t>& bytes) {
    std::ofstream out(path, std::ios::binary);
    out.write(reinterpret_cast<const char*>(bytes.data()),
              static_cast<std::streamsize>(bytes.size()));
    // One check covers opening and writing, since a stream that failed to open stays failed.
    if (!out) throw std::runtime_error("cannot write " + path.string());
}

std::vector<std::uint8_t> read_file(const std::filesystem::path& path) {
    std::ifstream in(path, std::ios::binary);
    if (!in) throw std::runtime_error("cannot read " + path.string());
    // Stream buffer iterators take each byte as it is; formatted reading would skip those that
    // look like white space.
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// Low byte first. A read past the end throws, so a file that is too short fails the test and gives
// no stray value.
std::uint32_t le16(const std::vector<std::uint8_t>& b, std::size_t at) {
    return b.at(at) | (b.at(at + 1) << 8);
}

std::uint32_t le32(const std::vector<std::uint8_t>& b, std::size_t at) {
    return le16(b, at) | (le16(b, at + 2) << 16);
}

decoded_output decode_output_bmp(const std::vector<std::uint8_t>& file, int pal_slots) {
    decoded_output d;
    // Bytes 10, 18 and 22 of a BMP hold the pixel offset, the width and the height. Rows are read
    // without padding, which holds for whole tiles, as their widths are multiples of 8.
    d.width = static_cast<int>(le32(file, 18));
    d.height = static_cast<int>(le32(file, 22));
    const std::size_t offset = le32(file, 10);
    for (int y = 0; y < d.height; ++y) {
        for (int x = 0; x < d.width; ++x) {
            const int index =
                file.at(offset + static_cast<std::size_t>((d.height - 1 - y) * d.width + x));
            const std::size_t entry = 54 + 4 * static_cast<std::size_t>(index);
            // 8-bit levels back to 6 bits, then to the GBA's 5.
            const std::uint32_t blue = file.at(entry) >> 3, green = file.at(entry + 1) >> 3,
                                red = file.at(entry + 2) >> 3;
            // The palettes lie one after another in the color table: with 16 slots, index 35 is
            // slot 3 of group 2.
            d.groups.push_back(index / pal_slots);
            d.slots.push_back(index % pal_slots);
            d.colors.push_back((blue << 10) | (green << 5) | red);
        }
    }
    return d;
}

decoded_output decode_output_raw(const std::vector<std::uint8_t>& gfx,
                                 const std::vector<std::uint8_t>& map,
                                 const std::vector<std::uint8_t>& pal, int tiles_x, int tiles_y,
                                 int pal_slots) {
    const bool four_bits = pal_slots <= 16;
    return decode_tiles(tiles_x, tiles_y, [&](std::size_t t, int x, int y) {
        const std::uint32_t entry = le16(map, 2 * t);
        // In 16 colors the low 12 bits number the tile and the top 4 the palette. In 256 colors
        // the whole entry is the tile number, and there is one palette.
        const std::size_t tile = four_bits ? entry & 0x0FFF : entry;
        const int group = four_bits ? static_cast<int>(entry >> 12) : 0;
        const int slot = slot_in_gfx(gfx, tile, static_cast<std::size_t>(y * 8 + x), four_bits);
        return decoded_pixel{group, slot,
                             le16(pal, 2 * static_cast<std::size_t>(group * pal_slots + slot))};
    });
}

decoded_output decode_output_deduplicated(const std::vector<std::uint8_t>& gfx,
                                          const std::vector<std::uint8_t>& map,
                                          const std::vector<std::uint8_t>& pal, int tiles_x,
                                          int tiles_y, int pal_slots,
                                          const std::vector<int>& tile_groups) {
    const bool four_bits = pal_slots <= 16;
    // Here a 4-bit palette fills a bank of 16 however few slots it uses, unlike in
    // decode_output_raw. With 8 slots, slot 3 of group 2 is entry 35 here and entry 19 there.
    const int bank_entries = four_bits ? 16 : pal_slots;
    return decode_tiles(tiles_x, tiles_y, [&](std::size_t t, int x, int y) {
        const std::uint32_t entry = le16(map, 2 * t);
        // The flip bits say how the stored tile is shown, so the mirrored place is the one to
        // read: with 0x400 set, column 0 comes from column 7.
        const int kept_x = entry & 0x400 ? 7 - x : x;
        const int kept_y = entry & 0x800 ? 7 - y : y;
        // An entry for 256 colors has no palette bits in use, so the group must come from the
        // caller. An empty tile_groups puts all tiles in group 0.
        const int group = four_bits             ? static_cast<int>(entry >> 12)
                          : tile_groups.empty() ? 0
                                                : tile_groups.at(t);
        const int slot = slot_in_gfx(gfx, entry & 0x3FF,
                                     static_cast<std::size_t>(kept_y * 8 + kept_x), four_bits);
        return decoded_pixel{group, slot,
                             le16(pal, 2 * static_cast<std::size_t>(group * bank_entries + slot))};
    });
}

// The 64-bit FNV-1a hash: each byte is mixed in before the multiplication, which wraps at 64 bits.
// The order of the bytes matters, and no bytes give the starting value.
std::uint64_t fnv1a(const std::vector<std::uint8_t>& bytes) {
    std::uint64_t h = 0xcbf29ce484222325ull;
    for (const std::uint8_t b : bytes) h = (h ^ b) * 0x100000001b3ull;
    return h;
}

void expect_pinned(const std::string& what, std::uint64_t actual, std::uint64_t pinned) {
    // With the variable set, even to nothing, the actual value is printed as a C++ literal, ready
    // to be pasted as the new pin. The comparison still runs.
    if (std::getenv("VARDEL_PRINT_PINNED") != nullptr) {
        char hex[32];
        std::snprintf(hex, sizeof hex, "0x%016llxull", static_cast<unsigned long long>(actual));
        std::printf("pinned %s: %s\n", what.c_str(), hex);
    }
    EXPECT_EQ(actual, pinned) << what;
}

run_outcome run_in_process(const std::vector<std::string>& args) {
    // The views point into `args`, which outlives the call. Only what the program writes to the
    // stream it is given is captured.
    const std::vector<std::string_view> views(args.begin(), args.end());
    std::ostringstream out;
    run_outcome r;
    r.status = run_vardel(views, out);
    r.output = out.str();
    return r;
}

void load_palettes(gba_memory& memory, const std::vector<std::uint8_t>& pal, int first_bank) {
    // A bank is 16 colors, so bank 3 starts at entry 48. The condition needs both bytes of a color
    // and leaves out an odd last byte.
    for (std::size_t i = 0; 2 * i + 1 < pal.size(); ++i)
        memory.palettes.at(16 * static_cast<std::size_t>(first_bank) + i) = le16(pal, 2 * i);
}

void load_tiles(gba_memory& memory, const std::vector<std::uint8_t>& gfx, int first_tile) {
    // Tile numbers count 32 bytes, the size of a 4-bit tile. The copy checks no bounds, so the
    // caller must choose a first_tile that leaves room for all of gfx.
    std::copy(gfx.begin(), gfx.end(),
              memory.tiles.begin() + 32 * static_cast<std::ptrdiff_t>(first_tile));
}

void draw_layer(std::vector<std::uint32_t>& screen, const gba_memory& memory,
                const std::vector<std::uint8_t>& map, int tiles_x, int tiles_y) {
    for (int y = 0; y < 8 * tiles_y; ++y) {
        for (int x = 0; x < 8 * tiles_x; ++x) {
            const std::uint32_t entry =
                le16(map, 2 * static_cast<std::size_t>(y / 8 * tiles_x + x / 8));
            const int tx = entry & 0x400 ? 7 - x % 8 : x % 8;
            const int ty = entry & 0x800 ? 7 - y % 8 : y % 8;
            const int slot = slot_in_gfx(memory.tiles, entry & 0x3FF,
                                         static_cast<std::size_t>(ty * 8 + tx), true);
            // Slot 0 is transparent and keeps what the screen already shows, so layers have to be
            // drawn from back to front. For the others, bank 3 and slot 2 give color 3 x 16 + 2 =
            // 50.
            if (slot != 0)
                screen.at(static_cast<std::size_t>(y * 8 * tiles_x + x)) =
                    memory.palettes.at((entry >> 12) * 16 + static_cast<std::size_t>(slot));
        }
    }
}

temp_dir::temp_dir() {
    // Static, so that several directories in one run take successive numbers, while the random
    // seed keeps runs at the same time apart.
    static std::mt19937 random(std::random_device{}());
    path = std::filesystem::temp_directory_path() / ("vardel_test_" + std::to_string(random()));
    std::filesystem::create_directories(path);
}

temp_dir::~temp_dir() {
    std::error_code ignored;
    // A test may have taken the rights off the directory, and without them its contents could not
    // be deleted. The error codes keep both calls from throwing for file system errors in a
    // destructor.
    std::filesystem::permissions(path, std::filesystem::perms::owner_all,
                                 std::filesystem::perm_options::add, ignored);
    std::filesystem::remove_all(path, ignored);
}

palette gray_palette(int slots) {
    palette pal(static_cast<std::size_t>(slots));
    for (int s = 0; s < slots; ++s) {
        // Spreads the levels evenly from 0 to 63: with 16 slots, slot 1 is 4 and slot 15 is 63. At
        // least 2 slots are needed, or this divides by zero; above 64 slots, levels repeat.
        const auto level = static_cast<std::uint8_t>(s * 63 / (slots - 1));
        pal[static_cast<std::size_t>(s)] = {level, level, level};
    }
    return pal;
}

void run_as_another_user(const std::function<void()>& body) {
    // File permissions do not bind the superuser, so a check that access is refused needs another
    // user. Anyone else can run the body directly.
    if (geteuid() != 0) {
        body();
        return;
    }
    constexpr int cannot_switch = 3;
    // Output still in the buffers would be copied by fork and printed twice.
    std::fflush(nullptr);
    const pid_t child = fork();
    ASSERT_GE(child, 0) << "fork failed";
    if (child == 0) {
        constexpr uid_t nobody = 65534;
        // The groups go first, because after setuid the process no longer has the right to change
        // them.
        if (setgroups(0, nullptr) != 0 || setgid(nobody) != 0 || setuid(nobody) != 0)
            _exit(cannot_switch);
        body();
        // _exit flushes nothing, so failure messages must be written out here. It also keeps the
        // child from running the exit handlers and static destructors it shares with the parent.
        std::fflush(nullptr);
        _exit(testing::Test::HasFailure() ? 1 : 0);
    }
    // The child has its own memory, so only its exit status tells the parent how the checks went.
    // A wait interrupted by a signal is repeated.
    int status = 0;
    while (waitpid(child, &status, 0) < 0) ASSERT_EQ(errno, EINTR) << "waitpid failed";
    // Status 3 is neither of the results the body can give, 0 or 1, so a system that forbids the
    // switch leads to a skip and not a failure. The skip returns from this function only.
    if (WIFEXITED(status) && WEXITSTATUS(status) == cannot_switch)
        GTEST_SKIP() << "the superuser may not become nobody here, whom permissions bind";
    // A child ended by a signal has not exited normally and also counts as failed.
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0)
        << "the checks failed as nobody (above)";
}

} // namespace vardel::test
