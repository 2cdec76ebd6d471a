// Files and numbers as both reports of the benchmark need them.
#include "bench.h"

#include <cstdio>
#include <fstream>
#include <iterator>

namespace vardel::bench {

std::vector<std::uint8_t> read_file(const std::filesystem::path& path) {
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

void write_file(const std::filesystem::path& path, const std::vector<std::uint8_t>& bytes) {
    std::ofstream out(path, std::ios::binary);
    out.write(reinterpret_cast<const char*>(bytes.data()),
              static_cast<std::streamsize>(bytes.size()));
}

std::string format(const char* pattern, double value) {
    char text[64];
    std::snprintf(text, sizeof text, pattern, value);
    return text;
}

std::string format_ms(double ms) {
    return format(ms < 10 ? "%.2f" : ms < 100 ? "%.1f" : "%.0f", ms);
}

int runs_for_pixels(std::int64_t pixels, int small, int large) {
    return pixels <= 100000 ? small : large;
}

} // namespace vardel::bench
