// Flattened copies of paths.
#include "test_util.h"
#include "zeltra-private.h"

#include <gtest/gtest.h>

#include <math.h>
#include <string.h>

#include <vector>

using zt::elements;
using zt::Path;
using zt::pt;

namespace {

constexpr double K = 0.5522847498307935;




// Elements of a flattened copy other than move_to.
int lines(const zeltra_path_t* p)
{
    int n = 0;
    for (int e : elements(p)) {
        EXPECT_TRUE(e == zeltra_path_element_move_to || e == zeltra_path_element_line_to) << e;
        n += e == zeltra_path_element_line_to;
    }
    return n;
}

Path flat_cubic(zeltra_point_t p0, zeltra_point_t p1, zeltra_point_t p2, zeltra_point_t p3)
{
    Path src;
    zeltra_path_move_to(src, p0.x, p0.y);
    zeltra_path_cubic_to(src, p1.x, p1.y, p2.x, p2.y, p3.x, p3.y);
    return Path(zeltra_path_clone_flat(src));
}

} // namespace

TEST(Flatten, StraightAndPointLikeCubicsBecomeOneLine)
{
    Path a = flat_cubic({0, 0}, {1, 0}, {2, 0}, {3, 0});
    EXPECT_EQ(elements(a), (std::vector<int>{0, 1}));
    EXPECT_EQ(pt(a, 1).x, 3);
    EXPECT_EQ(pt(a, 1).y, 0);

    Path b = flat_cubic({4, 5}, {4, 5}, {4, 5}, {4, 5});
    EXPECT_EQ(elements(b), (std::vector<int>{0, 1}));
    EXPECT_EQ(pt(b, 1).x, 4);
    EXPECT_EQ(pt(b, 1).y, 5);

    // Short chords compare the controls' Manhattan distances from the start
    // with 0.25: 0.24 is flat, 0.25 is not (strict).
    Path c = flat_cubic({0, 0}, {0.05, 0.05}, {0.07, 0.07}, {0.5, 0});
    EXPECT_EQ(lines(c), 1);
    Path d = flat_cubic({0, 0}, {0.0625, 0.0625}, {0.0625, 0.0625}, {0.5, 0});
    EXPECT_GT(lines(d), 1);
}

TEST(Flatten, QuarterCircleSegmentCounts)
{
    struct Case { double r; int lines; } cases[] = {{10, 8}, {100, 24}, {1000, 64}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.r);
        const double r = c.r, k = r * K;
        Path f = flat_cubic({r, 0}, {r, k}, {k, r}, {0, r});
        EXPECT_EQ(lines(f), c.lines);
        // In order along the curve, ending exactly at the end point, every
        // vertex on the curve's circle to well within the tolerance.
        const int n = zeltra_path_get_point_count(f);
        double angle = 0;
        for (int i = 1; i < n; ++i) {
            double a = atan2(pt(f, i).y, pt(f, i).x);
            EXPECT_GT(a, angle);
            angle = a;
            EXPECT_NEAR(hypot(pt(f, i).x, pt(f, i).y), r, 0.0003 * r + 0.01);
        }
        EXPECT_EQ(pt(f, n - 1).x, 0);
        EXPECT_EQ(pt(f, n - 1).y, r);
    }
}

TEST(Flatten, ClosesBecomeLinesAndLinesAreKept)
{
    Path src;
    zeltra_path_add_rect(src, 0.1, 0.2, 3.3, 4.4);
    zeltra_path_move_to(src, 7, 7);
    zeltra_path_line_to(src, 8, 9);
    zeltra_path_close(src);
    Path f(zeltra_path_clone_flat(src));
    EXPECT_EQ(elements(f), (std::vector<int>{0, 1, 1, 1, 1, 1, 0, 1, 1}));
    ASSERT_EQ(zeltra_path_get_point_count(f), zeltra_path_get_point_count(src));
    EXPECT_EQ(memcmp(zeltra_path_get_points(f), zeltra_path_get_points(src), 9 * sizeof(zeltra_point_t)), 0);
    EXPECT_EQ(f->contours, 2);
    EXPECT_EQ(f->start.x, 7);
    // Pre-sized to the source: no growth beyond the fresh capacities.
    EXPECT_EQ(f->elements.capacity, 16);
    EXPECT_EQ(f->points.capacity, 16);
    EXPECT_EQ(f->ref_count, 1);

    Path empty;
    Path fe(zeltra_path_clone_flat(empty));
    EXPECT_EQ(zeltra_path_get_element_count(fe), 0);
    EXPECT_EQ(fe->points.data, nullptr);
}

TEST(Flatten, CurvesInsideAPath)
{
    // A leading cubic_to starts from (0, 0); the source is left alone.
    Path src;
    zeltra_path_cubic_to(src, 0, 10, 10, 10, 10, 0);
    zeltra_path_line_to(src, 20, 0);
    zeltra_path_add_circle(src, 50, 50, 5);
    Path f(zeltra_path_clone_flat(src));
    EXPECT_EQ(zeltra_path_get_element_count(src), 8);
    std::vector<int> e = elements(f);
    ASSERT_GT(e.size(), 3u);
    EXPECT_EQ(e[0], zeltra_path_element_line_to);
    EXPECT_EQ(f->contours, 1);
    // The flattened arch, then the line, then the circle's move_to.
    int move = 0;
    while (e[move] != zeltra_path_element_move_to)
        ++move;
    EXPECT_EQ(pt(f, move - 1).x, 20);
    EXPECT_EQ(pt(f, move - 2).x, 10);
    EXPECT_EQ(pt(f, move - 2).y, 0);
    EXPECT_EQ(pt(f, move).x, 50);
    EXPECT_EQ(pt(f, move).y, 45);
    EXPECT_EQ(pt(f, zeltra_path_get_point_count(f) - 1).y, 45); // close: back to the start
    Path g = flat_cubic({0, 0}, {0, 10}, {10, 10}, {10, 0});
    EXPECT_EQ(move, lines(g) + 1);
}

TEST(Flatten, NonFiniteCurvesEndInOneLine)
{
    // A piece with a NaN or infinite coordinate never tests flat; halving it
    // down to the last stack slot would emit 2^31 lines.
    const double nan = NAN, inf = INFINITY;
    Path a = flat_cubic({0, 0}, {nan, 1}, {2, 2}, {3, 0});
    EXPECT_EQ(lines(a), 1);
    EXPECT_EQ(pt(a, 1).x, 3);
    Path b = flat_cubic({0, 0}, {1, 1}, {2, 2}, {inf, 0});
    EXPECT_EQ(lines(b), 1);
    Path c = flat_cubic({0, 0}, {1, -inf}, {2, 2}, {3, 0});
    EXPECT_LT(lines(c), 100);
}

TEST(Flatten, IdenticalBitsOnEveryTarget)
{
    Path src;
    const double r = 100, k = r * K;
    zeltra_path_move_to(src, r, 0);
    zeltra_path_cubic_to(src, r, k, k, r, 0, r);
    zeltra_path_add_arc(src, 30, 40, 17, 0.3, 2.9, 1);
    zeltra_path_quad_to(src, 0.1, -5, 1000, 3);
    Path f(zeltra_path_clone_flat(src));
    EXPECT_EQ(zt::sha256(zeltra_path_get_points(f), zeltra_path_get_point_count(f) * sizeof(zeltra_point_t)),
              "ecb830f6c702ed18e4b69505b99edd4701326f2917aebd214a7c40444acfcfac");
}

// Subdivision depth alone would let a curve 10^18 units across become 2^31
// lines.  A flattened copy stops halving at 2^22 points; what is left of
// the curves becomes chords, each curve still ending at its end point.
TEST(Flatten, HugeCurvesStopAtThePointLimit)
{
    const double big = 1e18;
    Path src;
    zeltra_path_move_to(src, 0, 0);
    zeltra_path_cubic_to(src, 0, big, big, big, big, 0);
    zeltra_path_cubic_to(src, big, -big, 0, -big, 5, 7);
    zeltra_path_line_to(src, 1, 1);
    Path f(zeltra_path_clone_flat(src));
    const int n = zeltra_path_get_point_count(f);
    EXPECT_GE(n, ZELTRA_FLAT_POINT_LIMIT);
    EXPECT_LE(n, ZELTRA_FLAT_POINT_LIMIT + 64);
    EXPECT_EQ(lines(f), n - 1);
    EXPECT_EQ(pt(f, n - 2).x, 5);
    EXPECT_EQ(pt(f, n - 2).y, 7);
    EXPECT_EQ(pt(f, n - 1).x, 1);
    // The first lines still follow the curve.
    EXPECT_GT(pt(f, 1).y, 0);
    EXPECT_LT(pt(f, 1).y, 1e14);
}
