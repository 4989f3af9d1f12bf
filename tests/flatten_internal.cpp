// Parts of the flattening the library does not export; like the
// trigonometry's suite, this one compiles the geometry unit in.
#include "zeltra-private.h"

#include "test_util.h"

#include <gtest/gtest.h>

using zt::Path;

// Whether a copy would stop at the point limit is told by counting alone.
// A curve of about two million lines, after k lines that bring the total
// to just under, at and just over the limit: the answer is the copy's own,
// and for curves far from the limit it is no.
TEST(Flatten, StopsEarlyExactlyWhenTheCopyWould)
{
    const double r = 6e11;
    Path curve;
    zeltra_path_move_to(curve, 0, 0);
    zeltra_path_cubic_to(curve, r, 0, r, r, 0, r);
    Path one(zeltra_path_clone_flat(curve));
    const int n = zeltra_path_get_point_count(one);
    ASSERT_GT(n, ZELTRA_FLAT_POINT_LIMIT / 2);
    ASSERT_LT(n, ZELTRA_FLAT_POINT_LIMIT);
    EXPECT_FALSE(zeltra_path_flattening_stops_early(curve));

    int stops = 0;
    for (int k = ZELTRA_FLAT_POINT_LIMIT - n - 3; k <= ZELTRA_FLAT_POINT_LIMIT - n + 3; ++k) {
        Path src;
        zeltra_path_move_to(src, 0, 0);
        for (int i = 0; i < k; ++i)
            zeltra_path_line_to(src, 0, 0);
        zeltra_path_cubic_to(src, r, 0, r, r, 0, r);
        zeltra_path_line_to(src, 3, 4);
        Path copy;
        const bool complete = zeltra_path_flatten_into(src, copy);
        EXPECT_EQ(zeltra_path_flattening_stops_early(src), !complete) << k;
        stops += !complete;
    }
    // The range holds both answers.
    EXPECT_GT(stops, 0);
    EXPECT_LT(stops, 7);

    // The curves of the point-limit test above, and a curve far from it.
    const double big = 1e18;
    Path huge;
    zeltra_path_move_to(huge, 0, 0);
    zeltra_path_cubic_to(huge, 0, big, big, big, big, 0);
    zeltra_path_cubic_to(huge, big, -big, 0, -big, 5, 7);
    EXPECT_TRUE(zeltra_path_flattening_stops_early(huge));
    Path small;
    zeltra_path_move_to(small, 0, 0);
    zeltra_path_cubic_to(small, 1e6, 0, 1e6, 1e6, 0, 1e6);
    EXPECT_FALSE(zeltra_path_flattening_stops_early(small));
}
