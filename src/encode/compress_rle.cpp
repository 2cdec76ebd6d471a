// The GBA BIOS's run-length format.
#include "common/little_endian.h"
#include "encode/encode.h"

namespace vardel {
namespace {

constexpr std::size_t min_run = 3, max_run = 130; // a run's length field is 7 bits, from 3
constexpr std::size_t max_literal = 128;          // a literal block's is 7 bits, from 1

void write_literals(std::vector<std::uint8_t>& out, std::span<const std::uint8_t> bytes) {
    for (std::size_t at = 0; at < bytes.size(); at += max_literal) {
        const std::size_t count = std::min(max_literal, bytes.size() - at);
        out.push_back(static_cast<std::uint8_t>(count - 1));
        out.insert(out.end(), bytes.begin() + static_cast<std::ptrdiff_t>(at),
                   bytes.begin() + static_cast<std::ptrdiff_t>(at + count));
    }
}

} // namespace

std::vector<std::uint8_t> compress_rle(std::span<const std::uint8_t> data) {
    std::vector<std::uint8_t> out;
    out.reserve(4 + data.size() + data.size() / max_literal + 4);
    // header: type 3 (run-length) in bits 4-7, the unpacked size in bits 8-31
    write_le(out, 0x30 | static_cast<std::uint32_t>(data.size()) << 8, 4);
    std::size_t literals_from = 0;
    for (std::size_t i = 0; i < data.size();) {
        std::size_t run = 1;
        while (i + run < data.size() && run < max_run && data[i + run] == data[i]) ++run;
        if (run < min_run) {
            i += run;
            continue;
        }
        write_literals(out, data.subspan(literals_from, i - literals_from));
        out.push_back(static_cast<std::uint8_t>(0x80 | (run - min_run)));
        out.push_back(data[i]);
        i += run;
        literals_from = i;
    }
    write_literals(out, data.subspan(literals_from));
    // The BIOS reads its source a word at a time.
    out.resize((out.size() + 3) / 4 * 4, 0);
    return out;
}

} // namespace vardel
