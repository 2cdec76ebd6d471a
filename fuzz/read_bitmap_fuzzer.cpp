// Fuzz target: any bytes as a bitmap file, read from memory and from a file, then the tiles cut
// from whatever the reader accepts.
#include "bitmap/bitmap.h"
#include "fuzz_check.h"
#include "tiles/tiles.h"

#include <sstream>
#include <string>

#ifdef __linux__
#include <sys/mman.h>
#include <unistd.h>
#endif

using namespace vardel;

namespace {

// The path from a file reads forward and seeks over what it skips; it must come to the same
// result as the path from memory.
void check_file_path(const std::uint8_t* data, std::size_t size, int status,
                     const std::string& text, const bitmap& image) {
#ifdef __linux__
    const int fd = memfd_create("bitmap", 0);
    if (fd < 0) return;
    const bool written = size == 0 || write(fd, data, size) == static_cast<ssize_t>(size);
    if (written) {
        bitmap from_file;
        std::ostringstream messages;
        const int file_status =
            read_bitmap("/proc/self/fd/" + std::to_string(fd), from_file, messages);
        FUZZ_CHECK(file_status == status);
        FUZZ_CHECK(messages.str() == text);
        FUZZ_CHECK(from_file.pixels == image.pixels);
        FUZZ_CHECK(from_file.color_table == image.color_table);
    }
    close(fd);
#else
    (void)data, (void)size, (void)status, (void)text, (void)image;
#endif
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    bitmap image;
    std::ostringstream messages;
    const int status = read_bitmap_bytes({data, size}, image, messages);
    const std::string text = messages.str();
    check_file_path(data, size, status, text, image);
    FUZZ_CHECK(status == 0 || status == 1);
    // Every message starts a line of its own and leaves the line open.
    FUZZ_CHECK(status == 0 || (!text.empty() && text.front() == '\n' && text.back() != '\n'));
    if (status != 0) return 0;

    const BITMAPINFOHEADER& ih = image.info_header;
    FUZZ_CHECK(ih.biBitCount == 8 || ih.biBitCount == 24 || ih.biBitCount == 32);
    FUZZ_CHECK(ih.biCompression == 0);
    // A PNG comes cut to its whole tiles, without a whole tile as a picture of no pixels.
    const bool png = has_png_signature({data, size});
    if (png)
        FUZZ_CHECK(ih.biWidth % tile_size == 0 && ih.biHeight % tile_size == 0 && ih.biWidth >= 0 &&
                   ih.biHeight >= 0);
    else
        FUZZ_CHECK(ih.biWidth >= 1 && ih.biHeight >= 1);
    const std::uint64_t pixels = std::uint64_t(ih.biWidth) * std::uint64_t(ih.biHeight);
    FUZZ_CHECK(pixels <= max_picture_pixels);
    FUZZ_CHECK(image.pixels.size() ==
               row_stride_for(ih.biWidth, ih.biBitCount) * std::uint64_t(ih.biHeight));
    // A bitmap's rows all lie in the file (the last row's fill excepted), widened from the bits
    // it stores to a byte (palettised) or to 4 bytes (16 bits) a pixel; a run-length stream holds
    // a byte for each 1024 pixels at the least. A PNG's lie compressed: deflate packs at most
    // 1032 bytes into one, 8 pixels of 1 bit a byte, up to 4 bytes each here.
    const std::uint64_t fill = 3 * std::uint64_t(ih.biHeight);
    std::uint64_t most = std::uint64_t{size} * 1032 * 8 * 4 + fill;
    if (!png) {
        const std::uint64_t stored_bits = data[28] | data[29] << 8; // the headers are whole here
        const std::uint32_t compression =
            data[30] | data[31] << 8 | data[32] << 16 | std::uint32_t{data[33]} << 24;
        const bool run_length = compression == 1 || compression == 2;
        const std::uint64_t widened = stored_bits <= 8 ? 8 : stored_bits == 16 ? 32 : stored_bits;
        most = run_length ? std::uint64_t{size} * 1024 + fill
                          : std::uint64_t{size} * widened / stored_bits + fill;
        // Palettised pixels keep the indices their bits can hold, and say how many entries.
        if (stored_bits < 8) {
            FUZZ_CHECK(ih.biClrUsed != 0);
            const std::uint64_t stride = row_stride_for(ih.biWidth, 8);
            for (std::uint64_t y = 0; y < std::uint64_t(ih.biHeight); ++y)
                for (std::uint64_t x = 0; x < std::uint64_t(ih.biWidth); ++x)
                    FUZZ_CHECK(image.pixels[y * stride + x] >> stored_bits == 0);
        }
    }
    FUZZ_CHECK(image.pixels.size() <= most);
    FUZZ_CHECK(image.color_table.size() ==
               (ih.biBitCount == 8 ? std::size_t{color_table_size} : 0));

    const std::vector<tile_pixels> tiles = cut_tiles(image.pixels, ih, image.color_table);
    FUZZ_CHECK(tiles.size() ==
               std::size_t(ih.biWidth / tile_size) * std::size_t(ih.biHeight / tile_size));
    for (const tile_pixels& tile : tiles)
        for (const color6 c : tile) FUZZ_CHECK(c.blue < 64 && c.green < 64 && c.red < 64);
    // Only pictures with alpha have transparent pixels of their own.
    const std::vector<tile_mask> masks = cut_tile_masks(image.pixels, ih, image.color_table, {});
    FUZZ_CHECK(masks.empty() || (ih.biBitCount == 32 && masks.size() == tiles.size()));
    return 0;
}
