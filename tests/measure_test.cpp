// Path measurement: lengths and points along paths, against exact and
// analytic lengths and against the cuts of the dasher.
#include "test_util.h"

#include <gtest/gtest.h>

#include <math.h>

#include <functional>
#include <vector>

namespace {

constexpr double kPi = 3.141592653589793;

struct At {
    double x, y, angle;
};

At point_at(const zeltra_path_t* path, double distance)
{
    At a = {-1, -1, -1};
    zeltra_path_get_point_at_length(path, distance, &a.x, &a.y, &a.angle);
    return a;
}

// The points where the dashes of `dash` start and end on `path`, in order.
std::vector<zeltra_point_t> dash_cuts(const zeltra_dash_t* dash, const zeltra_path_t* path)
{
    zt::Path dashed(zeltra_dash_path(dash, path));
    const std::vector<int> e = zt::elements(dashed);
    std::vector<zeltra_point_t> cuts;
    for (size_t i = 0; i < e.size(); ++i)
        if (e[i] == zeltra_path_element_move_to || i + 1 == e.size() || e[i + 1] == zeltra_path_element_move_to)
            cuts.push_back(zt::pt(dashed, int(i)));
    return cuts;
}

} // namespace

TEST(Measure, LinesMeasureExactlyAndBadPathsMeasureZero)
{
    const struct {
        const char* name;
        std::function<void(zeltra_path_t*)> build;
        double length;
    } cases[] = {
        {"empty", [](zeltra_path_t*) {}, 0},
        {"a lone move", [](zeltra_path_t* p) { zeltra_path_move_to(p, 5, 5); }, 0},
        {"polyline 3 then 4",
         [](zeltra_path_t* p) {
             zeltra_path_move_to(p, 0, 0);
             zeltra_path_line_to(p, 3, 0);
             zeltra_path_line_to(p, 3, 4);
         },
         7},
        {"closed rectangle: the close is a side", [](zeltra_path_t* p) { zeltra_path_add_rect(p, 1, 2, 10, 20); }, 60},
        {"moves add nothing",
         [](zeltra_path_t* p) {
             zeltra_path_move_to(p, 0, 0);
             zeltra_path_line_to(p, 3, 4);
             zeltra_path_move_to(p, 100, 100);
             zeltra_path_line_to(p, 100, 110);
         },
         15},
        {"a leading line starts at the origin", [](zeltra_path_t* p) { zeltra_path_line_to(p, -3, 4); }, 5},
        {"a straight cubic", [](zeltra_path_t* p) {
             zeltra_path_move_to(p, 0, 0);
             zeltra_path_cubic_to(p, 1, 0, 2, 0, 8, 0);
         }, 8},
        {"NaN", [](zeltra_path_t* p) {
             zeltra_path_move_to(p, 0, 0);
             zeltra_path_line_to(p, NAN, 1);
         }, 0},
        {"infinite", [](zeltra_path_t* p) {
             zeltra_path_move_to(p, 0, 0);
             zeltra_path_line_to(p, INFINITY, 1);
         }, 0},
        {"longer than a double holds", [](zeltra_path_t* p) {
             zeltra_path_move_to(p, -1e308, 0);
             zeltra_path_line_to(p, 1e308, 0);
         }, 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        zt::Path path;
        c.build(path);
        EXPECT_EQ(zeltra_path_get_length(path), c.length);
    }
    EXPECT_EQ(zeltra_path_get_length(nullptr), 0);
}

TEST(Measure, PointsAlongAPolylineAndAcrossAMove)
{
    zt::Path path;
    zeltra_path_move_to(path, 0, 0);
    zeltra_path_line_to(path, 3, 0);
    zeltra_path_line_to(path, 3, 4);
    zeltra_path_line_to(path, 3, 4); // no length: never the segment of a point
    zeltra_path_move_to(path, 100, 100);
    zeltra_path_line_to(path, 90, 100);
    const struct {
        double distance;
        At expected;
    } cases[] = {
        {1.5, {1.5, 0, 0}},
        {3, {3, 0, kPi / 2}}, // a vertex belongs to the line leaving it
        {5, {3, 2, kPi / 2}},
        {7, {100, 100, kPi}}, // the end of the first contour is the start of the next
        {9.5, {97.5, 100, kPi}},
        {17, {90, 100, kPi}}, // the whole length: the last point
        {-2, {0, 0, 0}},      // clamped to [0, length]
        {1e300, {90, 100, kPi}},
        {INFINITY, {90, 100, kPi}},
        {-INFINITY, {0, 0, 0}},
        {NAN, {0, 0, 0}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.distance);
        const At a = point_at(path, c.distance);
        EXPECT_EQ(a.x, c.expected.x);
        EXPECT_EQ(a.y, c.expected.y);
        EXPECT_EQ(a.angle, c.expected.angle);
    }
    // Outputs may be null.
    double x = 0;
    zeltra_path_get_point_at_length(path, 1, &x, nullptr, nullptr);
    EXPECT_EQ(x, 1);
}

TEST(Measure, PathsWithoutLengthGiveTheirStart)
{
    zt::Path empty, lone, nan_path;
    zeltra_path_move_to(lone, 5, -2);
    zeltra_path_line_to(lone, 5, -2);
    zeltra_path_move_to(nan_path, 1, 1);
    zeltra_path_line_to(nan_path, 2, NAN);
    const struct {
        const char* name;
        const zeltra_path_t* path;
        At expected;
    } cases[] = {
        {"empty", empty, {0, 0, 0}},
        {"a point", lone, {5, -2, 0}},
        {"NaN", nan_path, {0, 0, 0}},
        {"null", nullptr, {0, 0, 0}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        for (const double d : {0.0, 3.0}) {
            const At a = point_at(c.path, d);
            EXPECT_EQ(a.x, c.expected.x);
            EXPECT_EQ(a.y, c.expected.y);
            EXPECT_EQ(a.angle, c.expected.angle);
        }
    }
}

// A circle is measured along the lines that stand for its cubics: within
// 3 parts in 10^4 of 2 pi r (the cubics themselves are 1.4 parts longer).
TEST(Measure, CirclesMeasureCloseToTwoPiR)
{
    for (const double r : {100.0, 1000.0, 10000.0}) {
        SCOPED_TRACE(r);
        zt::Path circle;
        zeltra_path_add_circle(circle, 50, 50, r);
        const double length = zeltra_path_get_length(circle);
        EXPECT_NEAR(length, 2 * kPi * r, 2 * kPi * r * 3e-4);
        // A quarter of the way round, clockwise from the top: the right
        // end, heading down.
        const At a = point_at(circle, length / 4);
        EXPECT_NEAR(a.x, 50 + r, r * 1e-6);
        EXPECT_NEAR(a.y, 50, r * 1e-6);
        EXPECT_NEAR(a.angle, kPi / 2, 0.035); // half the turn of a line: 24 lines a quarter at r = 100
    }
}

// Every dash of a pattern starts and ends at the measured point of its
// distance: to the bit for the first cut, within rounding for the later
// ones (the dasher adds up its lengths in another order).
TEST(Measure, PointsAgreeWithTheDashersCuts)
{
    zt::Path path;
    zeltra_path_move_to(path, 10, 80);
    zeltra_path_cubic_to(path, 40, -20, 90, 160, 140, 30);
    zeltra_path_line_to(path, 160, 90);
    zeltra_path_arc_to(path, 200, 200, 20, 150, 30);
    const double length = zeltra_path_get_length(path);

    for (const double first : {3.0, 37.25, 151.0}) {
        const double lengths[] = {first, 1e9};
        zeltra_dash_t* dash = zeltra_dash_create(0, lengths, 2);
        const std::vector<zeltra_point_t> cuts = dash_cuts(dash, path);
        ASSERT_EQ(cuts.size(), 2u);
        const At a = point_at(path, first);
        EXPECT_EQ(a.x, cuts[1].x) << first;
        EXPECT_EQ(a.y, cuts[1].y) << first;
        zeltra_dash_destroy(dash);
    }

    const double lengths[] = {7, 3.5, 0, 2.25};
    zeltra_dash_t* dash = zeltra_dash_create(0, lengths, 4);
    const std::vector<zeltra_point_t> cuts = dash_cuts(dash, path);
    double d = 0;
    size_t k = 0;
    for (int i = 0; d <= length && k < cuts.size(); ++i, ++k) {
        SCOPED_TRACE(d);
        const At a = point_at(path, d);
        EXPECT_NEAR(a.x, cuts[k].x, 1e-9);
        EXPECT_NEAR(a.y, cuts[k].y, 1e-9);
        d += lengths[i % 4];
    }
    EXPECT_GT(k, 40u);
    zeltra_dash_destroy(dash);
}
