// Flattened copies of paths.
#include "test_util.h"
#include "zeltra-private.h"

#include <gtest/gtest.h>

#include <math.h>
#include <string.h>

#include <random>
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

namespace {

// The flattener as first written, one coordinate at a time: the library's
// form must emit exactly its points, bit for bit, since every dash position
// and every pixel of a stroke depends on them.  `size` is the point count
// of the path so far (for the point limit).
void reference_flatten(std::vector<zeltra_point_t>& out, int64_t size, zeltra_point_t p0, zeltra_point_t p1,
                       zeltra_point_t p2, zeltra_point_t p3)
{
    struct piece {
        zeltra_point_t p0, p1, p2, p3;
    };
    const auto midpoint = [](zeltra_point_t a, zeltra_point_t b) {
        return zeltra_point_t{(a.x + b.x) * 0.5, (a.y + b.y) * 0.5};
    };
    constexpr int kDepth = 32;
    piece stack[kDepth];
    int top = 0;
    stack[0] = {p0, p1, p2, p3};
    while (top >= 0) {
        piece& q = stack[top];
        const double dx = q.p3.x - q.p0.x, dy = q.p3.y - q.p0.y;
        const double d = fabs(dx) + fabs(dy);
        bool flat;
        if (!isfinite(d)) {
            flat = true;
        } else if (d > 1.0) {
            const double m = fabs((q.p0.y - q.p1.y) * dx - (q.p0.x - q.p1.x) * dy) +
                             fabs((q.p0.y - q.p2.y) * dx - (q.p0.x - q.p2.x) * dy);
            flat = 0.25 * d > m || isnan(m);
        } else {
            flat = fabs(q.p0.x - q.p1.x) + fabs(q.p0.y - q.p1.y) + fabs(q.p0.x - q.p2.x) +
                       fabs(q.p0.y - q.p2.y) < 0.25;
        }
        if (flat || top == kDepth - 1 || size + static_cast<int64_t>(out.size()) >= ZELTRA_FLAT_POINT_LIMIT) {
            out.push_back(q.p3);
            --top;
            continue;
        }
        const zeltra_point_t m01 = midpoint(q.p1, q.p0);
        const zeltra_point_t m12 = midpoint(q.p1, q.p2);
        const zeltra_point_t m23 = midpoint(q.p3, q.p2);
        const zeltra_point_t m012 = midpoint(m01, m12);
        const zeltra_point_t m123 = midpoint(m23, m12);
        const zeltra_point_t mid = midpoint(m012, m123);
        stack[top + 1] = {q.p0, m01, m012, mid};
        q.p0 = mid;
        q.p1 = m123;
        q.p2 = m23;
        ++top;
    }
}

} // namespace

// Chains of random cubics at every scale, from pieces flat at once to
// curves that halve down to the last level or fill the path to its point
// limit (and then become chords), with NaN and infinite coordinates among
// them.
TEST(Flatten, SameBitsAsTheReferenceFlattener)
{
    struct scale_case {
        double scale;
        int curves;
        int odd_percent; // curves with a NaN or infinite coordinate
    };
    const scale_case cases[] = {
        {1e-3, 40, 0}, {0.3, 40, 0}, {1, 40, 0},   {10, 40, 10},   {1e3, 40, 0},  {1e6, 20, 10},
        {1e9, 8, 0},   {1e12, 3, 0}, {1e20, 2, 0}, {1e300, 8, 20}, {5, 200, 50},
    };
    std::mt19937_64 rng(13);
    const double odd[] = {NAN, INFINITY, -INFINITY, 1e308, -1e308};
    for (const scale_case& c : cases) {
        std::uniform_real_distribution<double> coord(-c.scale, c.scale);
        Path src;
        std::vector<zeltra_point_t> expected = {{0, 0}};
        zeltra_path_move_to(src, 0, 0);
        for (int i = 0; i < c.curves; ++i) {
            zeltra_point_t p[3];
            for (zeltra_point_t& q : p)
                q = {coord(rng), coord(rng)};
            if (static_cast<int>(rng() % 100) < c.odd_percent) {
                double* slot = &p[rng() % 3].x + rng() % 2;
                *slot = odd[rng() % 5];
            }
            const zeltra_point_t p0 = expected.back();
            zeltra_path_cubic_to(src, p[0].x, p[0].y, p[1].x, p[1].y, p[2].x, p[2].y);
            std::vector<zeltra_point_t> lines;
            reference_flatten(lines, static_cast<int64_t>(expected.size()), p0, p[0], p[1], p[2]);
            expected.insert(expected.end(), lines.begin(), lines.end());
        }
        Path f(zeltra_path_clone_flat(src));
        const int n = zeltra_path_get_point_count(f);
        ASSERT_EQ(n, static_cast<int>(expected.size())) << c.scale;
        EXPECT_EQ(lines(f), n - 1) << c.scale;
        EXPECT_EQ(memcmp(zeltra_path_get_points(f), expected.data(), expected.size() * sizeof(zeltra_point_t)), 0)
            << c.scale;
    }
}
