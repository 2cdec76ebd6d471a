// The PNG reader behind read_bitmap.
#pragma once

#include "bitmap/bitmap.h"

#include <cstdint>
#include <cstdio>
#include <iosfwd>
#include <span>

namespace vardel {

// Reads a PNG file as the 24-bit bitmap of the same picture cut to its whole tiles (the columns
// and rows left over take part in nothing, so they are not kept), whatever its color type and
// depth, or as the 32-bit one when it has alpha (an alpha channel or a tRNS chunk). A picture
// without a whole tile is not decoded: its bitmap has no pixels. The file's first bytes are
// `start`, the rest (if any) is read from `rest`. Messages and result as for read_bitmap.
[[nodiscard]] int read_png(std::span<const std::uint8_t> start, std::FILE* rest, bitmap& result,
                           std::ostream& messages);

// The same with every pixel kept, and no cropping notice.
[[nodiscard]] int read_whole_png(std::span<const std::uint8_t> start, std::FILE* rest,
                                 bitmap& result, std::ostream& messages);

// A palette PNG, or a gray one of up to 8 bits without a tRNS chunk, as its indices (gray: its
// levels, with a table of them); `indexed` false, and nothing read, for any other PNG.
[[nodiscard]] int read_indexed_png(std::span<const std::uint8_t> start, std::FILE* rest,
                                   indexed_bitmap& result, bool& indexed, std::ostream& messages);

} // namespace vardel
