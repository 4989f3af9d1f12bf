// Dash patterns.
#include "zeltra-private.h"

#include <gtest/gtest.h>

#include <chrono>
#include <limits>
#include <vector>

namespace {

struct element {
    int kind;
    double x, y;
    bool operator==(const element& o) const { return kind == o.kind && x == o.x && y == o.y; }
};

std::ostream& operator<<(std::ostream& os, const element& e)
{
    return os << "MLCZ"[e.kind & 3] << "(" << e.x << ", " << e.y << ")";
}

constexpr int M = zeltra_path_element_move_to;
constexpr int L = zeltra_path_element_line_to;

// Elements of a path without curves, one point each.
std::vector<element> elements_of(const zeltra_path_t* path)
{
    std::vector<element> out;
    const zeltra_path_element_t* e = zeltra_path_get_elements(path);
    const zeltra_point_t* p = zeltra_path_get_points(path);
    EXPECT_EQ(zeltra_path_get_element_count(path), zeltra_path_get_point_count(path));
    for (int i = 0; i < zeltra_path_get_element_count(path); ++i)
        out.push_back({e[i], p[i].x, p[i].y});
    return out;
}

// The elements of a path dashed by a pattern.
std::vector<element> dash_elements(const zeltra_dash_t* dash, const zeltra_path_t* path)
{
    zeltra_path_t* dashed = zeltra_dash_path(dash, path);
    std::vector<element> out = elements_of(dashed);
    zeltra_path_destroy(dashed);
    return out;
}

// Dashes a polyline (a move to the first point, lines to the rest).
std::vector<element> dash_polyline(double offset, std::vector<double> pattern, std::vector<zeltra_point_t> points)
{
    zeltra_dash_t* dash = zeltra_dash_create(offset, pattern.data(), static_cast<int>(pattern.size()));
    EXPECT_NE(dash, nullptr);
    zeltra_path_t* path = zeltra_path_create();
    zeltra_path_move_to(path, points[0].x, points[0].y);
    for (size_t i = 1; i < points.size(); ++i)
        zeltra_path_line_to(path, points[i].x, points[i].y);
    std::vector<element> out = dash_elements(dash, path);
    zeltra_path_destroy(path);
    zeltra_dash_destroy(dash);
    return out;
}

const double kNaN = std::numeric_limits<double>::quiet_NaN();
const double kInf = std::numeric_limits<double>::infinity();

} // namespace

TEST(Dash, CreateCopiesThePattern)
{
    double lengths[] = {10, 5, 0};
    zeltra_dash_t* dash = zeltra_dash_create(-2.5, lengths, 3);
    ASSERT_NE(dash, nullptr);
    lengths[0] = 99;
    EXPECT_EQ(dash->offset, -2.5);
    EXPECT_EQ(dash->count, 3);
    EXPECT_EQ(dash->data[0], 10);
    EXPECT_EQ(dash->data[2], 0);
    zeltra_dash_t* copy = zeltra_dash_clone(dash);
    ASSERT_NE(copy, nullptr);
    EXPECT_NE(copy->data, dash->data);
    EXPECT_EQ(copy->offset, -2.5);
    EXPECT_EQ(copy->count, 3);
    EXPECT_EQ(memcmp(copy->data, dash->data, 3 * sizeof(double)), 0);
    zeltra_dash_destroy(copy);
    zeltra_dash_destroy(dash);
    EXPECT_EQ(zeltra_dash_clone(nullptr), nullptr);
    zeltra_dash_destroy(nullptr);
}

// Patterns the walk could never finish are no pattern at all.
TEST(Dash, CreateRejectsPatternsThatCannotEnd)
{
    const double good[] = {10, 5};
    EXPECT_EQ(zeltra_dash_create(0, nullptr, 2), nullptr);
    EXPECT_EQ(zeltra_dash_create(0, good, 0), nullptr);
    EXPECT_EQ(zeltra_dash_create(0, good, -1), nullptr);
    EXPECT_EQ(zeltra_dash_create(kNaN, good, 2), nullptr);
    EXPECT_EQ(zeltra_dash_create(kInf, good, 2), nullptr);
    EXPECT_EQ(zeltra_dash_create(-kInf, good, 2), nullptr);
    const struct { double a, b; } bad[] = {{0, 0}, {-1, 5}, {5, -0.5}, {kNaN, 1}, {1, kInf}, {-kInf, 3}};
    for (const auto& p : bad) {
        const double lengths[] = {p.a, p.b};
        EXPECT_EQ(zeltra_dash_create(0, lengths, 2), nullptr) << p.a << ", " << p.b;
    }
    const double dots[] = {0, 4};
    zeltra_dash_t* dash = zeltra_dash_create(-3, dots, 2);
    EXPECT_NE(dash, nullptr);
    zeltra_dash_destroy(dash);
}

TEST(Dash, CutsALineByThePattern)
{
    const struct {
        const char* name;
        double offset;
        std::vector<double> pattern;
        std::vector<element> expected;
    } cases[] = {
        // The last dash would begin at 30 exactly: nothing of it is drawn.
        {"offset 0", 0, {10, 5}, {{M, 0, 0}, {L, 10, 0}, {M, 15, 0}, {L, 25, 0}}},
        // Two units into the gap: no move for the start point.
        {"offset 12", 12, {10, 5}, {{M, 3, 0}, {L, 13, 0}, {M, 18, 0}, {L, 28, 0}}},
        // An offset equal to the first length skips the first dash.
        {"offset 10", 10, {10, 5}, {{M, 5, 0}, {L, 15, 0}, {M, 20, 0}, {L, 30, 0}}},
        // A negative offset lengthens the first dash.
        {"offset -4", -4, {10, 5}, {{M, 0, 0}, {L, 14, 0}, {M, 19, 0}, {L, 29, 0}}},
        // An odd count is not doubled: the lengths swap roles each period.
        {"odd count", 0, {5, 3, 2},
         {{M, 0, 0}, {L, 5, 0}, {M, 8, 0}, {L, 10, 0}, {M, 15, 0}, {L, 18, 0}, {M, 20, 0}, {L, 25, 0},
          {M, 28, 0}, {L, 30, 0}}},
        // Zero-length dashes are dots: a move and a line to the same point.
        {"dots", 0, {0, 5}, {{M, 5, 0}, {L, 5, 0}, {M, 10, 0}, {L, 10, 0}, {M, 15, 0}, {L, 15, 0},
                             {M, 20, 0}, {L, 20, 0}, {M, 25, 0}, {L, 25, 0}}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(dash_polyline(c.offset, c.pattern, {{0, 0}, {30, 0}}), c.expected);
    }

    // Cut points along a slanted segment: p0 + (dx, dy) * (walked / length).
    auto slanted = dash_polyline(0, {2, 3}, {{1, 1}, {4, 5}});
    const std::vector<element> expected = {{M, 1, 1}, {L, 3 * (2.0 / 5) + 1, (2.0 / 5) * 4 + 1}};
    EXPECT_EQ(slanted, expected);
}

TEST(Dash, DashEndingAtAVertexIsCutAtTheNextSegment)
{
    // The dash ends exactly at (10, 0): a second line to that vertex ends it
    // at the start of the next segment, where the gap begins.
    EXPECT_EQ(dash_polyline(0, {10, 5}, {{0, 0}, {10, 0}, {20, 0}}),
              (std::vector<element>{{M, 0, 0}, {L, 10, 0}, {L, 10, 0}, {M, 15, 0}, {L, 20, 0}}));
    // A gap ending at a vertex: the next dash begins with a move to it.
    EXPECT_EQ(dash_polyline(0, {5, 5}, {{0, 0}, {10, 0}, {10, 8}}),
              (std::vector<element>{{M, 0, 0}, {L, 5, 0}, {M, 10, 0}, {L, 10, 5}}));
}

TEST(Dash, PhaseRunsOnAcrossCornersAndRestartsPerSubPath)
{
    zeltra_path_t* path = zeltra_path_create();
    zeltra_path_add_rect(path, 0, 0, 20, 10);
    zeltra_path_add_rect(path, 30, 0, 20, 10);
    const double pattern[] = {15, 10};
    zeltra_dash_t* dash = zeltra_dash_create(0, pattern, 2);
    // Each rectangle: 15 on along the top, the gap turns the corner, 15 on
    // around the far corner, and the last dash begins on the left edge and
    // ends at the start point without joining the first (the rectangle's
    // close adds a zero-length segment there, hence the repeated point).
    const std::vector<element> expected = {
        {M, 0, 0},  {L, 15, 0}, {M, 20, 5}, {L, 20, 10}, {L, 10, 10}, {M, 0, 10},  {L, 0, 0},  {L, 0, 0},
        {M, 30, 0}, {L, 45, 0}, {M, 50, 5}, {L, 50, 10}, {L, 40, 10}, {M, 30, 10}, {L, 30, 0}, {L, 30, 0},
    };
    EXPECT_EQ(dash_elements(dash, path), expected);
    zeltra_path_destroy(path);
    zeltra_dash_destroy(dash);
}

TEST(Dash, DashedCurvesFollowTheFlattenedCopy)
{
    zeltra_path_t* path = zeltra_path_create();
    zeltra_path_move_to(path, 0, 0);
    zeltra_path_cubic_to(path, 0, 50, 100, 50, 100, 0);
    zeltra_path_t* flat = zeltra_path_clone_flat(path);
    // A pattern longer than the path changes nothing of it.
    const double long_dash[] = {1000, 1};
    zeltra_dash_t* dash = zeltra_dash_create(0, long_dash, 2);
    zeltra_path_t* dashed = zeltra_dash_path(dash, path);
    EXPECT_EQ(elements_of(dashed), elements_of(flat));
    EXPECT_EQ(zeltra_path_get_reference_count(dashed), 1);
    EXPECT_EQ(zeltra_path_get_element_count(path), 2); // the source is untouched
    zeltra_path_destroy(dashed);
    zeltra_dash_destroy(dash);
    zeltra_path_destroy(flat);
    zeltra_path_destroy(path);
}

TEST(Dash, HugeOffsetsAreReducedByWholePeriods)
{
    // 15 * 2^40 + 12 is exact in doubles; stepping through it one length at
    // a time would take about 2 * 10^12 steps.
    const double big = 15.0 * 1099511627776.0;
    EXPECT_EQ(dash_polyline(big + 12, {10, 5}, {{0, 0}, {30, 0}}),
              dash_polyline(12, {10, 5}, {{0, 0}, {30, 0}}));
    // An odd count comes back to the first dash after two sums.
    const double odd = 20.0 * 1099511627776.0;
    EXPECT_EQ(dash_polyline(odd + 8, {5, 3, 2}, {{0, 0}, {30, 0}}),
              dash_polyline(8, {5, 3, 2}, {{0, 0}, {30, 0}}));
    EXPECT_EQ(dash_polyline(odd + 18, {5, 3, 2}, {{0, 0}, {30, 0}}),
              dash_polyline(18, {5, 3, 2}, {{0, 0}, {30, 0}}));
    // The largest finite offset is a whole number of half-unit periods.
    const double max = std::numeric_limits<double>::max();
    EXPECT_EQ(dash_polyline(max, {0.25, 0.25}, {{0, 0}, {1, 0}}), dash_polyline(0, {0.25, 0.25}, {{0, 0}, {1, 0}}));
    EXPECT_FALSE(dash_polyline(max, {0.1, 0.2, 0.3}, {{0, 0}, {1, 0}}).empty());
}

TEST(Dash, PatternsTooFineForThePathAreStrokedSolid)
{
    const auto begin = std::chrono::steady_clock::now();
    // 5 * 10^11 dashes would be needed: the flattened path comes back.
    EXPECT_EQ(dash_polyline(0, {1e-9, 1e-9}, {{0, 0}, {1000, 0}}),
              (std::vector<element>{{M, 0, 0}, {L, 1000, 0}}));
    // An infinitely long segment never runs out of cuts...
    EXPECT_EQ(dash_polyline(0, {1, 1}, {{0, 0}, {1e200, 1e200}}),
              (std::vector<element>{{M, 0, 0}, {L, 1e200, 1e200}}));
    // ... unless the walk along it stops: lengths whose sum overflows (a cut
    // at its start, one at NaN, then none), or what is left of the current
    // length made NaN by a NaN segment before it (no cut at all).
    const std::vector<element> overflowing = dash_polyline(0, {1e308, 1e308}, {{0, 0}, {1e200, 1e200}});
    ASSERT_EQ(overflowing.size(), 4u);
    EXPECT_EQ(overflowing[1], (element{L, 0, 0}));
    EXPECT_EQ(overflowing[2].kind, M);
    EXPECT_EQ(overflowing[3], (element{L, 1e200, 1e200}));
    EXPECT_TRUE(dash_polyline(1, {1, 1}, {{0, 0}, {kNaN, 0}, {5, 5}, {1e200, 1e200}}).empty());
    const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - begin).count();
    EXPECT_LT(seconds, 30.0) << "the guard must decide promptly";

    // The limit is 1,000,000 dashes: [1, 1] starts one every 2 units.
    auto at_limit = dash_polyline(0, {1, 1}, {{0, 0}, {1999999.5, 0}});
    ASSERT_EQ(at_limit.size(), 2000000u);
    EXPECT_EQ(at_limit[1999998], (element{M, 1999998, 0}));
    EXPECT_EQ(at_limit[1999999], (element{L, 1999999, 0}));
    EXPECT_EQ(dash_polyline(0, {1, 1}, {{0, 0}, {2000000.5, 0}}),
              (std::vector<element>{{M, 0, 0}, {L, 2000000.5, 0}}));

    // The same limit over many long segments, which the walk looks ahead
    // at: the polyline's length decides, not where the segments end.
    struct many_case {
        std::vector<double> pattern;
        double length; // of the whole polyline
        int segments;
        bool solid; // or dashed, a million dashes or nearly
    };
    const many_case cases[] = {
        {{1, 1}, 1999999.5, 10, false}, {{1, 1}, 2000000.5, 10, true}, {{0, 2}, 1999990, 7, false},
        {{0, 2}, 2000010, 7, true},     {{1, 1}, 4e7, 400, true},      {{0.5, 0, 1.5}, 1e9, 3, true},
    };
    for (const many_case& c : cases) {
        std::vector<zeltra_point_t> points = {{0, 0}};
        for (int i = 1; i <= c.segments; ++i)
            points.push_back({c.length * i / c.segments, 0});
        const size_t size = dash_polyline(0, c.pattern, points).size();
        if (c.solid)
            EXPECT_EQ(size, points.size()) << c.length << " " << c.segments;
        else
            EXPECT_GE(size, 1999980u) << c.length << " " << c.segments;
    }
}

// No pattern, or one built by hand that could never end, strokes solid.
TEST(Dash, MissingOrEndlessPatternGivesTheFlattenedCopy)
{
    zeltra_path_t* path = zeltra_path_create();
    zeltra_path_add_rect(path, 1, 2, 3, 4);
    zeltra_path_t* flat = zeltra_path_clone_flat(path);
    double zeros[] = {0, 0};
    double negative[] = {-1, 2};
    const zeltra_dash_t by_hand[] = {{0, zeros, 2}, {0, negative, 2}, {kNaN, negative + 1, 1}, {0, zeros, -2}};
    EXPECT_EQ(dash_elements(nullptr, path), elements_of(flat));
    for (const zeltra_dash_t& dash : by_hand)
        EXPECT_EQ(dash_elements(&dash, path), elements_of(flat));
    zeltra_path_destroy(flat);
    zeltra_path_destroy(path);
}

// A path whose curves are too large to flatten is not dashed: it comes back
// as it is, curves included, to be stroked solid.
TEST(Dash, CurvesTooLargeToFlattenAreStrokedSolid)
{
    zeltra_path_t* path = zeltra_path_create();
    zeltra_path_move_to(path, 0, 0);
    zeltra_path_cubic_to(path, 0, 1e18, 1e18, 1e18, 1e18, 0);
    zeltra_path_close(path);
    const double pattern[] = {1, 1};
    zeltra_dash_t* dash = zeltra_dash_create(0, pattern, 2);
    for (const zeltra_dash_t* d : {static_cast<const zeltra_dash_t*>(dash), static_cast<const zeltra_dash_t*>(nullptr)}) {
        zeltra_path_t* solid = zeltra_dash_path(d, path);
        ASSERT_EQ(zeltra_path_get_element_count(solid), 3);
        EXPECT_EQ(memcmp(zeltra_path_get_elements(solid), zeltra_path_get_elements(path), 3), 0);
        EXPECT_EQ(memcmp(zeltra_path_get_points(solid), zeltra_path_get_points(path), 5 * sizeof(zeltra_point_t)), 0);
        zeltra_path_destroy(solid);
    }
    zeltra_dash_destroy(dash);
    zeltra_path_destroy(path);
}
