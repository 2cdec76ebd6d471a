// Little-endian fields, one byte at a time, as bitmap and GBA files store them.
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>
#include <vector>

namespace vardel {

// Reads `count` (1..4) bytes at `pos` as a little-endian value and advances `pos`. Bytes past
// the end read as 0, so a header cut short yields zeros.
std::uint32_t read_le(std::span<const std::uint8_t> bytes, std::size_t& pos, int count);

// Appends the `count` low bytes of `value`, least significant first.
void write_le(std::vector<std::uint8_t>& out, std::uint32_t value, int count);

} // namespace vardel
