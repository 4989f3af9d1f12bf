// The growth rule shared by paths, span lists and gradient stops.
#include "zeltra-private.h"

#include <gtest/gtest.h>

// Pins the growth rule of zeltra_array_t: capacity is zero for no need, else eight doubled until
// it suffices, and a refused reserve leaves data, size and capacity untouched.
TEST(GrowableArray, CapacityStartsAtEightAndDoubles)
{
    zeltra_array_t<int> a = {nullptr, 0, 0};
    // The needs run in order on one array, so each starts from the last capacity: 100 takes 16 to
    // 128.
    struct Case { int64_t need; int32_t capacity; } cases[] = {
        {0, 0}, {1, 8}, {8, 8}, {9, 16}, {100, 128}, {128, 128}, {129, 256}};
    for (const Case& c : cases) {
        ASSERT_TRUE(a.reserve(c.need));
        EXPECT_EQ(a.capacity, c.capacity) << "need " << c.need;
    }
    a.release();
    EXPECT_EQ(zeltra_array_fresh_capacity(0), 0);
    EXPECT_EQ(zeltra_array_fresh_capacity(5), 8);
    EXPECT_EQ(zeltra_array_fresh_capacity(20), 32);
}

TEST(GrowableArray, ImpossibleGrowthKeepsTheOldStorage)
{
    zeltra_array_t<double> a = {nullptr, 0, 0};
    for (int i = 0; i < 10; ++i)
        ASSERT_TRUE(a.push(i * 1.5));
    double* before = a.data;
    // Widening before the addition keeps INT32_MAX + 1 from overflowing int.
    EXPECT_FALSE(a.reserve(int64_t(INT32_MAX) + 1));
    EXPECT_EQ(a.data, before);
    EXPECT_EQ(a.size, 10);
    // The ninth push outgrew 8, giving 16.
    EXPECT_EQ(a.capacity, 16);
    for (int i = 0; i < 10; ++i)
        EXPECT_EQ(a.data[i], i * 1.5);
    a.release();
}
