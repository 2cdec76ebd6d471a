// The exports of the WebAssembly module: the command line's run, the picture and the measures,
// each with its messages kept for the page to read.
#include "cli/cli.h"
#include "web/web.h"

#include <sstream>
#include <string_view>
#include <vector>

#if defined(__EMSCRIPTEN__)
#include <emscripten/emscripten.h>
#define VARDEL_EXPORT EMSCRIPTEN_KEEPALIVE
#else
#define VARDEL_EXPORT
#endif

namespace {

// The text that the last call left for the page. The module's one piece of state: the page reads
// it after each call, as a program's output after it ends.
std::string& last_messages() {
    static std::string text;
    return text;
}

std::vector<std::string_view> split_lines(std::string_view text) {
    std::vector<std::string_view> lines;
    while (!text.empty()) {
        const std::size_t end = text.find('\n');
        lines.push_back(text.substr(0, end));
        text = end == std::string_view::npos ? std::string_view{} : text.substr(end + 1);
    }
    return lines;
}

} // namespace

extern "C" {

VARDEL_EXPORT int vardel_web_run(const char* args) {
    std::ostringstream out;
    const std::vector<std::string_view> list = split_lines(args);
    const int status = vardel::run_vardel(list, out);
    last_messages() = out.str();
    return status;
}

VARDEL_EXPORT int vardel_web_read_picture(const char* in_file, const char* out_file) {
    last_messages().clear();
    return vardel::write_picture_rgba(in_file, out_file, last_messages()) ? 0 : 1;
}

VARDEL_EXPORT int vardel_web_measure(const char* in_file, const char* preview_file, int pal_size,
                                     int transparent_key, const char* target) {
    std::string& text = last_messages();
    text.clear();
    const std::optional<std::uint32_t> key =
        transparent_key < 0 ? std::nullopt
                            : std::optional(static_cast<std::uint32_t>(transparent_key));
    const std::optional<vardel::shown_quality> q =
        vardel::measure_shown_picture(in_file, preview_file, pal_size, key, target, text);
    if (!q) return 1;
    std::ostringstream out;
    out.precision(17);
    out << "error " << q->error << "\npixels " << q->pixels << "\nsimilarity " << q->similarity
        << "\nbackdrop " << q->backdrop_pixels << "\nbits " << q->color_bits << "\n";
    text = out.str();
    return 0;
}

VARDEL_EXPORT const char* vardel_web_messages() { return last_messages().c_str(); }
}
