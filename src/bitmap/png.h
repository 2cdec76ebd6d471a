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

} // namespace vardel
