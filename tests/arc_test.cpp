// Arcs by angles and tangent arcs.
#include "test_util.h"
#include "zeltra-private.h"

#include <gtest/gtest.h>

#include <math.h>

#include <vector>

using zt::elements;
using zt::Path;
using zt::pt;

namespace {

constexpr double K = 0.5522847498307935;
constexpr double kPi = 3.141592653589793;
constexpr double kHalfPi = 1.5707963267948966;
constexpr double kTwoPi = 6.283185307179586;




void expect_near(const zeltra_point_t& got, double x, double y, double tolerance = 1e-14)
{
    EXPECT_NEAR(got.x, x, tolerance);
    EXPECT_NEAR(got.y, y, tolerance);
}

// Every control arm is tangent to the circle and every end point on it.
void expect_on_circle(const zeltra_path_t* p, int first, double cx, double cy, double r)
{
    for (int i = first; i + 2 < zeltra_path_get_point_count(p); i += 3) {
        const zeltra_point_t& e = pt(p, i + 2);
        EXPECT_NEAR(hypot(e.x - cx, e.y - cy), r, 1e-14 * r) << "segment end " << i + 2;
    }
}

bool all_finite(const zeltra_path_t* p)
{
    for (int i = 0; i < zeltra_path_get_point_count(p); ++i)
        if (!isfinite(pt(p, i).x) || !isfinite(pt(p, i).y))
            return false;
    return true;
}

} // namespace

TEST(Arc, QuarterTurn)
{
    Path p;
    zeltra_path_add_arc(p, 0, 0, 10, 0, kHalfPi, 0);
    EXPECT_EQ(elements(p), (std::vector<int>{zeltra_path_element_move_to, zeltra_path_element_cubic_to}));
    EXPECT_EQ(p->contours, 1);
    EXPECT_EQ(pt(p, 0).x, 10);
    EXPECT_EQ(pt(p, 0).y, 0);
    expect_near(pt(p, 1), 10, 10 * K);
    expect_near(pt(p, 2), 10 * K, 10);
    expect_near(pt(p, 3), 0, 10);
    EXPECT_EQ(pt(p, 1).x, 10);
    EXPECT_EQ(pt(p, 3).y, 10);
}

TEST(Arc, DirectionAndSegmentCount)
{
    struct Case {
        double a0, a1;
        int ccw;
        int segments;
        double end; // the angle of the last end point
    } cases[] = {
        {0, kHalfPi, 1, 3, kHalfPi - kTwoPi}, // the other three quarters, decreasing
        {0, 0, 0, 0, 0},                      // start point only
        {0, kTwoPi, 0, 4, kTwoPi},            // full circle
        {0, kTwoPi, 1, 0, 0},                 // da becomes 0
        {0, 7, 1, 4, kTwoPi},                 // more than a turn: increasing anyway
        {0, -7, 0, 4, kTwoPi},
        {0, 3, 0, 2, 3},                      // two segments of 1.5
        {1, -1, 0, 3, kTwoPi - 1},            // wraps forwards
        {-1, 1, 1, 3, -kTwoPi + 1},           // wraps backwards
        {0.5, 0.25, 1, 1, 0.25},
        {0, 3, 2, 2, 3},                      // ccw other than 0 or 1: no wrap
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.a0 << " .. " << c.a1 << " ccw " << c.ccw);
        Path p;
        zeltra_path_add_arc(p, 2, -3, 5, c.a0, c.a1, c.ccw);
        ASSERT_EQ(zeltra_path_get_element_count(p), 1 + c.segments);
        ASSERT_EQ(zeltra_path_get_point_count(p), 1 + 3 * c.segments);
        expect_near(pt(p, 0), 2 + 5 * cos(c.a0), -3 + 5 * sin(c.a0));
        expect_near(pt(p, 3 * c.segments), 2 + 5 * cos(c.end), -3 + 5 * sin(c.end));
        expect_on_circle(p, 1, 2, -3, 5);
    }
    // The first of two 1.5-radian segments ends at 1.5 radians.
    Path p;
    zeltra_path_add_arc(p, 0, 0, 1, 0, 3, 0);
    expect_near(pt(p, 3), cos(1.5), sin(1.5));
    // Arms of k * r: 1.5 / (pi/2) * K per unit radius.
    const double k = 1.5 / kHalfPi * K;
    expect_near(pt(p, 1), 1, k);
    // Decreasing angles: the first quarter of a ccw arc goes to -pi/2.
    Path q;
    zeltra_path_add_arc(q, 0, 0, 10, 0, kHalfPi, 1);
    expect_near(pt(q, 1), 10, -10 * K);
    expect_near(pt(q, 3), 0, -10);
}

TEST(Arc, ContinuesTheCurrentContour)
{
    Path p;
    zeltra_path_move_to(p, -5, -5);
    zeltra_path_add_arc(p, 0, 0, 1, kPi, kPi, 0);
    EXPECT_EQ(elements(p), (std::vector<int>{zeltra_path_element_move_to, zeltra_path_element_line_to}));
    EXPECT_EQ(p->contours, 1);
    expect_near(pt(p, 1), -1, 0);

    // A line_to on an empty path has points but no move_to: still a line.
    Path q;
    zeltra_path_line_to(q, 1, 1);
    zeltra_path_add_arc(q, 0, 0, 1, 0, 1, 0);
    EXPECT_EQ(elements(q), (std::vector<int>{1, 1, 2}));
    EXPECT_EQ(q->contours, 0);
}

TEST(Arc, NonFiniteAnglesDrawNoSegments)
{
    // A NaN sweep has no segment count; it must not reach the integer
    // conversion (the sanitizer build checks).
    const double nan = NAN, inf = INFINITY;
    Path p;
    zeltra_path_add_arc(p, 0, 0, 1, nan, 1, 0);
    zeltra_path_add_arc(p, 0, 0, 1, inf, inf, 1);
    EXPECT_EQ(elements(p), (std::vector<int>{0, 1}));
    Path q;
    zeltra_path_add_arc(q, 0, 0, 1, 0, inf, 0); // an infinite sweep is a full turn
    EXPECT_EQ(zeltra_path_get_element_count(q), 5);
    EXPECT_TRUE(all_finite(q));
}

TEST(ArcTo, DegenerateCornersAreLines)
{
    struct Case { const char* what; double x0, y0, x1, y1, x2, y2, radius; } cases[] = {
        {"radius 0", 0, 0, 10, 0, 10, 10, 0},
        {"corner at the current point", 3, 4, 3, 4, 10, 10, 5},
        {"corner at the end point", 0, 0, 10, 0, 10, 0, 5},
        {"collinear", 0, 0, 10, 0, 20, 0, 5},
        {"collinear, turning back", 0, 0, 10, 0, -3, 0, 5},
        {"collinear, diagonal", 1, 1, 2, 2, 4, 4, 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Path p;
        zeltra_path_move_to(p, c.x0, c.y0);
        zeltra_path_arc_to(p, c.x1, c.y1, c.x2, c.y2, c.radius);
        EXPECT_EQ(elements(p), (std::vector<int>{0, 1}));
        EXPECT_EQ(pt(p, 1).x, c.x1);
        EXPECT_EQ(pt(p, 1).y, c.y1);
    }
}

TEST(ArcTo, RoundsTheCorner)
{
    Path p;
    zeltra_path_arc_to(p, 10, 0, 10, 10, 5); // from (0, 0) on an empty path
    EXPECT_EQ(elements(p), (std::vector<int>{1, 1, 2}));
    EXPECT_EQ(p->contours, 0);
    EXPECT_EQ(pt(p, 0).x, 5);
    EXPECT_EQ(pt(p, 0).y, 0);
    expect_near(pt(p, 1), 5, 0); // the arc's start again
    expect_near(pt(p, 2), 5 + 5 * K, 0);
    expect_near(pt(p, 3), 10, 5 - 5 * K);
    expect_near(pt(p, 4), 10, 5); // ends at t2, not at (10, 10)

    // Turning the other way runs the arc towards decreasing angles.
    Path q;
    zeltra_path_move_to(q, 0, 10);
    zeltra_path_arc_to(q, 10, 10, 10, 0, 5);
    EXPECT_EQ(elements(q), (std::vector<int>{0, 1, 1, 2}));
    expect_near(pt(q, 1), 5, 10);
    expect_near(pt(q, 3), 5 + 5 * K, 10);
    expect_near(pt(q, 4), 10, 5 + 5 * K);
    expect_near(pt(q, 5), 10, 5);

    // A 60-degree corner: tangent points radius / tan(30 degrees) away.
    Path r;
    zeltra_path_move_to(r, 0, 0);
    zeltra_path_arc_to(r, 10, 0, 10 - 10 * cos(kPi / 3), 10 * sin(kPi / 3), 1);
    const double d = 1 / tan(kPi / 6);
    expect_near(pt(r, 1), 10 - d, 0, 1e-13);
    const zeltra_point_t& end = pt(r, zeltra_path_get_point_count(r) - 1);
    expect_near(end, 10 - d * cos(kPi / 3), d * sin(kPi / 3), 1e-13);
    expect_on_circle(r, 3, 10 - d, 1, 1);
}

TEST(ArcTo, RelativeForm)
{
    Path a, b;
    zeltra_path_arc_to(a, 10, 0, 10, 10, 5);
    zeltra_path_rel_arc_to(b, 10, 0, 10, 10, 5); // empty: relative to (0, 0)
    ASSERT_EQ(zeltra_path_get_point_count(a), zeltra_path_get_point_count(b));
    EXPECT_EQ(memcmp(zeltra_path_get_points(a), zeltra_path_get_points(b), 5 * sizeof(zeltra_point_t)), 0);

    Path c;
    zeltra_path_move_to(c, 100, 50);
    zeltra_path_rel_arc_to(c, 10, 0, 10, 10, 5);
    expect_near(pt(c, 1), 105, 50);
    expect_near(pt(c, 5), 110, 55);
}

TEST(ArcTo, NearlyCollinearPointsNeverGiveNonFinitePoints)
{
    // Each case once filled the path with NaN or infinite points.
    struct Case { const char* what; double x1, y1, x2, y2, radius; } cases[] = {
        // cross != 0, but cosx rounds to -1.0000000000000004: 1 - cosx^2 < 0
        {"cosine past -1", 1, 1, 2.9999999999999996, 3, 5},
        {"cosine past -1, large", 19, 3, 94.999999999999986, 15, 1},
        // cosx rounds to exactly -1: the square root is 0
        {"straight on", 1, 0, 2, 1e-300, 1},
        // a hairpin and a huge radius: the tangent distance overflows
        {"hairpin, huge radius", 1, 0, 0, 1e-9, 1e300},
        // the product of the squared side lengths underflows to 0
        {"tiny sides", 1e-85, 0, 1e-85, 1e-85, 1e-86},
        // the arc's control points overflow although its centre does not
        {"huge corner", 1e308, 0, 1e308, 1e308, 1.5e308},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Path p;
        zeltra_path_move_to(p, 0, 0);
        zeltra_path_arc_to(p, c.x1, c.y1, c.x2, c.y2, c.radius);
        EXPECT_TRUE(all_finite(p));
        EXPECT_EQ(elements(p), (std::vector<int>{0, 1}));
        EXPECT_EQ(pt(p, 1).x, c.x1);
        EXPECT_EQ(pt(p, 1).y, c.y1);
    }

    // Corners a few ulp off a straight line, turning both ways, with radii
    // from tiny to huge: every point appended is finite.
    uint32_t state = 99;
    auto next = [&state] { return state = state * 1664525u + 1013904223u; };
    Path p;
    for (int i = 0; i < 3000; ++i) {
        double x0, y0;
        zeltra_path_get_current_point(p, &x0, &y0);
        double dx = static_cast<double>(next() % 2001) - 1000, dy = static_cast<double>(next() % 2001) - 1000;
        if (dx == 0 && dy == 0)
            dx = 1;
        double t = (next() % 3 == 0) ? -0.5 : 1.0 + (next() % 100); // on, or turning back
        double x2 = x0 + dx * (1 + t), y2 = y0 + dy * (1 + t);
        for (uint32_t n = next() % 5; n > 0; --n)
            x2 = nextafter(x2, (next() & 1) ? INFINITY : -INFINITY);
        double radius = ldexp(1.0, static_cast<int>(next() % 2000) - 1000);
        zeltra_path_arc_to(p, x0 + dx, y0 + dy, x2, y2, radius);
        ASSERT_TRUE(all_finite(p)) << "case " << i;
        if (zeltra_path_get_point_count(p) > 1000) {
            zeltra_path_clear(p);
            zeltra_path_move_to(p, x0, y0);
        }
    }
}

// Arcs, tangent arcs and the trigonometry under them hold the same bits on
// all four targets.
TEST(Arc, IdenticalBitsOnEveryTarget)
{
    Path p;
    zeltra_path_add_arc(p, 0, 0, 10, 0, kHalfPi, 0);
    zeltra_path_add_arc(p, 0, 0, 10, 0, kHalfPi, 1);
    zeltra_path_add_arc(p, 3.25, -1.5, 7.7, 0.3, 5.9, 0);
    zeltra_path_add_arc(p, 100, 100, 0.01, -2.5, 1.0, 1);
    zeltra_path_add_arc(p, 0, 0, 1, 1.0e6, 1.0e6 + 8, 0);
    zeltra_path_move_to(p, 0, 0);
    zeltra_path_arc_to(p, 10, 0, 10, 10, 5);
    zeltra_path_arc_to(p, 30, 7, -4, 22, 3.3);
    zeltra_path_rel_arc_to(p, -10, -1, -3, 15, 12);
    EXPECT_EQ(zt::sha256(zeltra_path_get_points(p), zeltra_path_get_point_count(p) * sizeof(zeltra_point_t)),
              "66f97a1e27a9c4c6d01d6e413f2330a92cee68d5701a5f8edcbe02504d85caa6");
}
