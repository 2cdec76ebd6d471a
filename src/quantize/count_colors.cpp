// The color count that the reducer starts from: the tree depends on nothing but how often each
// color occurs.
#include "quantize/counted_colors.h"

namespace vardel {
namespace {

// Up to this many colors a list costs less than the table: 128 kB against 1 MB to touch.
constexpr std::size_t list_limit = std::size_t{1} << 15;

void move_codes_to_table(color_counts& counts) {
    if (counts.table.empty()) counts.table.assign(tree_code_count, 0);
    for (const std::uint32_t code : counts.codes) ++counts.table[code];
    counts.codes.clear();
    counts.in_table = true;
}

// With more colors than the list takes, reading the whole table costs less than counting them.
std::vector<counted_color> take_from_table(color_counts& counts) {
    std::vector<counted_color> list;
    for (std::uint32_t code = 0; code < tree_code_count; ++code) {
        if (counts.table[code] != 0) {
            list.push_back({code, counts.table[code]});
            counts.table[code] = 0;
        }
    }
    counts.in_table = false;
    return list;
}

std::vector<counted_color> take_from_list(color_counts& counts) {
    radix_sort(counts.codes, tree_code_bits);
    std::vector<counted_color> list;
    for (const std::uint32_t code : counts.codes) {
        if (list.empty() || list.back().code != code) list.push_back({code, 0});
        ++list.back().count;
    }
    counts.codes.clear();
    return list;
}

} // namespace

void count_colors(color_counts& counts, std::span<const color6> colors) {
    if (!counts.in_table && counts.codes.size() + colors.size() <= list_limit) {
        for (const color6 c : colors) counts.codes.push_back(tree_code(c));
        return;
    }
    if (!counts.in_table) move_codes_to_table(counts);
    std::uint32_t* const table = counts.table.data();
    for (const color6 c : colors) ++table[tree_code(c)];
}

std::vector<counted_color> take_counted_colors(color_counts& counts) {
    return counts.in_table ? take_from_table(counts) : take_from_list(counts);
}

} // namespace vardel
