// Pictures converted by vardel for the emulator tests.
#include "consoles/converted_picture.h"

#include "bitmap/bitmap.h"
#include "cli/cli.h"
#include "support/fixtures.h"

#include <png.h>

#include <algorithm>
#include <sstream>

namespace vardel::test {
namespace {

// Splits at white space with no quoting, so a single option cannot contain a space. Paths are
// appended after the split and may.
std::vector<std::string> split(const std::string& words) {
    std::vector<std::string> out;
    std::istringstream in(words);
    for (std::string w; in >> w;) out.push_back(w);
    return out;
}

// Returns an empty string on success. A failure gives the arguments, a colon and the messages, so
// it is never empty even if the program printed nothing.
std::string run(std::vector<std::string> args) {
    // The views point into args, which is this function's own copy and outlives the call.
    const std::vector<std::string_view> views(args.begin(), args.end());
    std::ostringstream messages;
    if (run_vardel(views, messages) == 0) return {};
    std::string text;
    for (const std::string& a : args) text += a + " ";
    return text + ":" + messages.str();
}

} // namespace

std::string convert_picture(const std::string& options, const std::filesystem::path& picture,
                            const std::filesystem::path& out) {
    std::vector<std::string> args = split(options);
    args.push_back(picture.string());
    args.push_back(out.string());
    // A failed first run ends the conversion, so no preview is attempted and its error is the one
    // returned.
    if (std::string failed = run(args); !failed.empty()) return failed;
    std::vector<std::string> preview;
    // Drops just -r, -d and the --format words: "-r --target=gbc 8 4" becomes "--target=gbc 8 4".
    // The rest must stay the same, or the preview would show another conversion than the files
    // hold.
    for (const std::string& a : split(options))
        if (a != "-r" && a != "-d" && !a.starts_with("--format")) preview.push_back(a);
    preview.push_back(picture.string());
    preview.push_back(out.string() + "_preview");
    return run(preview);
}

shown_levels read_preview(const std::filesystem::path& out, int bits, int width, int height) {
    bitmap image;
    std::ostringstream messages;
    if (read_bitmap(out.string() + "_preview.bmp", image, messages) != 0) return {};
    const BITMAPINFOHEADER& ih = image.info_header;
    shown_levels shown;
    shown.width = std::min(width, ih.biWidth);
    shown.height = std::min(height, ih.biHeight);
    // Rows are stepped by the stored stride, which can be longer than the pixels need.
    const auto stride = static_cast<std::size_t>(row_stride_for(ih.biWidth, ih.biBitCount));
    for (int y = 0; y < shown.height; ++y)
        for (int x = 0; x < shown.width; ++x) {
            // The reader's rows run from the bottom.
            const std::uint8_t* p =
                image.pixels.data() + static_cast<std::size_t>(ih.biHeight - 1 - y) * stride;
            // Color table entries take 4 bytes; a bitmap of any other depth is read as 3 bytes a
            // pixel. Both store blue first, hence p[2] for red below.
            if (ih.biBitCount == 8)
                p = &image.color_table[4u * p[x]];
            else
                p += 3 * static_cast<std::size_t>(x);
            shown.pixels.push_back({static_cast<std::uint8_t>(p[2] >> (8 - bits)),
                                    static_cast<std::uint8_t>(p[1] >> (8 - bits)),
                                    static_cast<std::uint8_t>(p[0] >> (8 - bits))});
        }
    return shown;
}

void write_png_part(const std::filesystem::path& picture, int width, int height,
                    const std::filesystem::path& png) {
    // The parameter hides the type of the same name, so the type needs its namespace.
    const test::picture part = middle_of_picture(picture, width, height);
    std::vector<std::uint8_t> rgb;
    for (const rgb8& p : part.pixels) rgb.insert(rgb.end(), {p.red, p.green, p.blue});
    // Zeroed because libpng's simplified interface wants the fields it is not given, its opaque
    // pointer among them, to be null.
    png_image image{};
    image.version = PNG_IMAGE_VERSION;
    image.width = static_cast<png_uint_32>(width);
    image.height = static_cast<png_uint_32>(height);
    image.format = PNG_FORMAT_RGB;
    // The zero stride tells libpng that rows follow each other without padding, as rgb was filled.
    png_image_write_to_file(&image, png.c_str(), 0, rgb.data(), 0, nullptr);
}

} // namespace vardel::test
