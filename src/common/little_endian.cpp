// Little-endian fields, one byte at a time, as bitmap and GBA files store them.
#include "common/little_endian.h"

namespace vardel {

std::uint32_t read_le(std::span<const std::uint8_t> bytes, std::size_t& pos, int count) {
    std::uint32_t value = 0;
    for (int i = 0; i < count; ++i, ++pos) {
        if (pos >= bytes.size()) break; // a short file reads as zeros
        value |= static_cast<std::uint32_t>(bytes[pos]) << (8 * i);
    }
    return value;
}

void write_le(std::vector<std::uint8_t>& out, std::uint32_t value, int count) {
    for (int i = 0; i < count; ++i) out.push_back(static_cast<std::uint8_t>(value >> (8 * i)));
}

} // namespace vardel
