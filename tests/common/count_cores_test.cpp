#include "common/common.h"

#include <gtest/gtest.h>

#include <tuple>

namespace vardel {
namespace {

// Others are spread evenly over the machine; whatever they take, one core is always left.
TEST(cores_left_for, leaves_what_other_threads_do_not_take) {
    const std::tuple<std::size_t, std::size_t, std::size_t, std::size_t> cases[] = {
        // allowed, online, others running, left
        {15, 15, 0, 15}, {15, 15, 14, 1}, {15, 15, 40, 1}, {15, 15, 7, 8},
        {4, 16, 8, 2},   {4, 16, 1, 4},   {1, 1, 5, 1},    {8, 4, 2, 6}};
    for (const auto& [allowed, online, others, left] : cases)
        EXPECT_EQ(cores_left_for(allowed, online, others), left)
            << allowed << " of " << online << " with " << others << " others";
}

TEST(count_usable_cores, counts_at_least_one) { EXPECT_GE(count_usable_cores(), 1u); }

} // namespace
} // namespace vardel
