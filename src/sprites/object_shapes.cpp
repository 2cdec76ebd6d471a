// The twelve object shapes of the GBA and their codes in the object attributes.
#include "sprites/sprites.h"

#include <array>
#include <charconv>

namespace vardel {
namespace {

// By attribute 0's shape code (square, wide, tall) and attribute 1's size code.
constexpr std::array<std::array<sprite_shape, 4>, 3> object_shapes{{
    {{{8, 8}, {16, 16}, {32, 32}, {64, 64}}},
    {{{16, 8}, {32, 8}, {32, 16}, {64, 32}}},
    {{{8, 16}, {8, 32}, {16, 32}, {32, 64}}},
}};

std::optional<int> parse_side(std::string_view text) {
    int value = 0;
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
    if (text.empty() || error != std::errc{} || end != text.data() + text.size()) return {};
    return value;
}

} // namespace

std::optional<sprite_shape> parse_sprite_shape(std::string_view text) {
    const std::size_t x = text.find_first_of("xX");
    if (x == std::string_view::npos) return std::nullopt;
    const std::optional<int> width = parse_side(text.substr(0, x));
    const std::optional<int> height = parse_side(text.substr(x + 1));
    if (!width || !height) return std::nullopt;
    for (const auto& sizes : object_shapes)
        for (const sprite_shape shape : sizes)
            if (shape == sprite_shape{*width, *height}) return shape;
    return std::nullopt;
}

object_codes object_codes_for(sprite_shape shape) {
    for (int s = 0; s < 3; ++s)
        for (int z = 0; z < 4; ++z)
            if (object_shapes[static_cast<std::size_t>(s)][static_cast<std::size_t>(z)] == shape)
                return {s, z};
    return {};
}

} // namespace vardel
