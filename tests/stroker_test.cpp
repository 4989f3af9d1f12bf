// The stroker: borders, joins, caps, curves, sub-paths, counting, export and
// outline parsing.  Points are 26.6, so 6400 is 100 pixels and 640 is 10.
#include "raster_helpers.h"
#include "sw_ft_stroker.h"

#include <gtest/gtest.h>

#include <limits.h>

#include <ostream>
#include <random>
#include <vector>

namespace {

constexpr SW_FT_Angle deg(long d) { return d * 0x10000L; }

struct Pt {
    long x, y;
    int tag;
    bool operator==(const Pt& o) const { return x == o.x && y == o.y && tag == o.tag; }
};

std::ostream& operator<<(std::ostream& os, const Pt& p)
{
    return os << "{" << p.x << ", " << p.y << ", " << p.tag << "}";
}

constexpr int ON = SW_FT_STROKE_TAG_ON;
constexpr int CUBIC = SW_FT_STROKE_TAG_CUBIC;
constexpr int BEGIN = SW_FT_STROKE_TAG_BEGIN;
constexpr int END = SW_FT_STROKE_TAG_END;

struct Stroker {
    SW_FT_Stroker* s = nullptr;

    Stroker(SW_FT_Fixed radius, SW_FT_Stroker_LineCap cap, SW_FT_Stroker_LineJoin join,
            SW_FT_Fixed limit = 0x40000)
    {
        SW_FT_Stroker_New(&s);
        SW_FT_Stroker_Set(s, radius, cap, join, limit);
    }
    ~Stroker() { SW_FT_Stroker_Done(s); }
    Stroker(const Stroker&) = delete;
    Stroker& operator=(const Stroker&) = delete;

    void begin(long x, long y, bool open)
    {
        SW_FT_Vector v = {x, y};
        EXPECT_EQ(SW_FT_Stroker_BeginSubPath(s, &v, open), 0);
    }
    SW_FT_Error line(long x, long y)
    {
        SW_FT_Vector v = {x, y};
        return SW_FT_Stroker_LineTo(s, &v);
    }
    SW_FT_Error conic(long cx, long cy, long x, long y)
    {
        SW_FT_Vector c = {cx, cy}, v = {x, y};
        return SW_FT_Stroker_ConicTo(s, &c, &v);
    }
    SW_FT_Error cubic(long c1x, long c1y, long c2x, long c2y, long x, long y)
    {
        SW_FT_Vector c1 = {c1x, c1y}, c2 = {c2x, c2y}, v = {x, y};
        return SW_FT_Stroker_CubicTo(s, &c1, &c2, &v);
    }
    SW_FT_Error end() { return SW_FT_Stroker_EndSubPath(s); }
    // A closed square of side 6400 from the origin, clockwise on screen.
    SW_FT_Error square()
    {
        begin(0, 0, false);
        line(6400, 0);
        line(6400, 6400);
        line(0, 6400);
        line(0, 0);
        return end();
    }

    SW_FT_StrokeBorder& border(int i) { return s->borders[i]; }
    std::vector<Pt> points(int i)
    {
        std::vector<Pt> out;
        const SW_FT_StrokeBorder& b = s->borders[i];
        for (SW_FT_UInt k = 0; k < b.num_points; ++k)
            out.push_back({long(b.points[k].x), long(b.points[k].y), int(b.tags[k])});
        return out;
    }
    // Number of points of border i whose tag is exactly `tag`.
    int count_tags(int i, int tag)
    {
        int n = 0;
        for (const Pt& p : points(i))
            n += (p.tag & 3) == tag;
        return n;
    }
};

// The stroker reads outlines built by hand and, for export, writes them.
using zt::Outline;

void contour(Outline& o, const std::vector<Pt>& pts, bool is_open)
{
    for (const Pt& p : pts)
        o.point(p.x, p.y, static_cast<unsigned char>(p.tag));
    o.end(is_open);
}

// ---- Lifecycle and configuration -------------------------------------------

TEST(Stroker, NewSetRewindDone)
{
    SW_FT_Stroker* s = nullptr;
    ASSERT_EQ(SW_FT_Stroker_New(&s), 0);
    ASSERT_NE(s, nullptr);
    EXPECT_EQ(s->radius, 0);
    EXPECT_EQ(s->line_cap, SW_FT_STROKER_LINECAP_BUTT);
    EXPECT_EQ(s->line_join, SW_FT_STROKER_LINEJOIN_ROUND);
    EXPECT_EQ(s->miter_limit, 0);
    for (const SW_FT_StrokeBorder& b : s->borders) {
        EXPECT_EQ(b.num_points, 0u);
        EXPECT_EQ(b.max_points, 0u);
        EXPECT_EQ(b.start, -1);
    }

    SW_FT_Stroker_Set(s, 640, SW_FT_STROKER_LINECAP_SQUARE, SW_FT_STROKER_LINEJOIN_BEVEL, 0x20000);
    EXPECT_EQ(s->radius, 640);
    EXPECT_EQ(s->line_cap, SW_FT_STROKER_LINECAP_SQUARE);
    EXPECT_EQ(s->line_join, SW_FT_STROKER_LINEJOIN_BEVEL);
    EXPECT_EQ(s->saved_line_join, SW_FT_STROKER_LINEJOIN_BEVEL);
    EXPECT_EQ(s->miter_limit, 0x20000);

    // Rewinding empties the borders and keeps their storage.
    SW_FT_Vector a = {0, 0}, b = {6400, 0};
    SW_FT_Stroker_BeginSubPath(s, &a, 1);
    SW_FT_Stroker_LineTo(s, &b);
    SW_FT_Vector* storage = s->borders[0].points;
    SW_FT_Stroker_Rewind(s);
    for (const SW_FT_StrokeBorder& border : s->borders) {
        EXPECT_EQ(border.num_points, 0u);
        EXPECT_EQ(border.max_points, 16u);
        EXPECT_EQ(border.start, -1);
        EXPECT_EQ(border.valid, 0);
        EXPECT_EQ(border.movable, 0);
    }
    EXPECT_EQ(s->borders[0].points, storage);

    SW_FT_Stroker_Rewind(nullptr);
    SW_FT_Stroker_Done(nullptr);
    SW_FT_Stroker_Done(s);
}

TEST(Stroker, MiterLimitIsRaisedToOne)
{
    struct Case { SW_FT_Fixed given, stored; } cases[] = {
        {0, 0x10000},        {0x8000, 0x10000},          {-5, 0x10000},
        {LONG_MIN, 0x10000}, {0xFFFF, 0x10000},          {0x10000, 0x10000},
        {0x40000, 0x40000},  {LONG_MAX, LONG_MAX},
    };
    Stroker st(640, 0, SW_FT_STROKER_LINEJOIN_MITER_FIXED);
    for (const Case& c : cases) {
        SW_FT_Stroker_Set(st.s, 640, 0, SW_FT_STROKER_LINEJOIN_MITER_VARIABLE, c.given);
        EXPECT_EQ(st.s->miter_limit, c.stored) << c.given;
        // Any limit strokes a sharp corner without trouble.
        st.begin(0, 0, false);
        EXPECT_EQ(st.line(6400, 0), 0);
        EXPECT_EQ(st.line(0, 100), 0);
        EXPECT_EQ(st.end(), 0);
    }
}

// ---- Borders ------------------------------------------------------------------

TEST(StrokerBorder, GrowsByHalfPlusSixteen)
{
    // A zigzag with bevel joins adds points one or two at a time; the open
    // end then appends all of border 1 to border 0 at once.
    const SW_FT_UInt steps[] = {16, 40, 76, 130, 211, 332, 514, 787};
    auto expected_capacity = [&](SW_FT_UInt need) {
        for (SW_FT_UInt c : steps)
            if (c >= need)
                return c;
        return 0u;
    };
    Stroker st(64, SW_FT_STROKER_LINECAP_BUTT, SW_FT_STROKER_LINEJOIN_BEVEL);
    st.begin(0, 0, true);
    EXPECT_EQ(st.border(0).max_points, 0u);
    bool seen[8] = {};
    for (int i = 1; i <= 200; ++i) {
        ASSERT_EQ(st.line(i * 640, (i & 1) * 640), 0);
        for (int b = 0; b < 2; ++b) {
            EXPECT_EQ(st.border(b).max_points, expected_capacity(st.border(b).num_points)) << i;
            for (int k = 0; k < 8; ++k)
                seen[k] |= st.border(b).max_points == steps[k];
        }
    }
    ASSERT_EQ(st.end(), 0);
    EXPECT_EQ(st.border(0).max_points, expected_capacity(st.border(0).num_points));
    // 302 points more at once: 332 steps past 514 to 787.
    EXPECT_EQ(st.border(0).num_points, 602u);
    EXPECT_EQ(st.border(0).max_points, 787u);
    for (int k = 0; k < 6; ++k)
        EXPECT_TRUE(seen[k]) << steps[k];
}

TEST(StrokerBorder, StraightSegmentEndsAreMovable)
{
    Stroker st(640, SW_FT_STROKER_LINECAP_BUTT, SW_FT_STROKER_LINEJOIN_MITER_FIXED);
    st.begin(0, 0, true);
    // A line to the current point does nothing, not even start the sub-path.
    EXPECT_EQ(st.line(0, 0), 0);
    EXPECT_EQ(st.s->at_start, 1);
    EXPECT_EQ(st.border(0).num_points, 0u);

    EXPECT_EQ(st.line(6400, 0), 0);
    EXPECT_EQ(st.points(0), (std::vector<Pt>{{0, 640, ON}, {6400, 640, ON}}));
    EXPECT_EQ(st.points(1), (std::vector<Pt>{{0, -640, ON}, {6400, -640, ON}}));
    EXPECT_EQ(st.border(0).movable, 1);
    EXPECT_EQ(st.border(1).movable, 1);
    EXPECT_EQ(st.s->line_length, 6400);

    // Going on straight replaces the movable ends, however close.
    EXPECT_EQ(st.line(6401, 0), 0);
    EXPECT_EQ(st.points(0), (std::vector<Pt>{{0, 640, ON}, {6401, 640, ON}}));
    EXPECT_EQ(st.points(1), (std::vector<Pt>{{0, -640, ON}, {6401, -640, ON}}));
}

TEST(StrokerBorder, PointsWithinOneUnitMerge)
{
    // After the sub-path start the ends are not movable: a segment of one
    // unit adds nothing, and leaves them fixed.
    Stroker st(640, SW_FT_STROKER_LINECAP_BUTT, SW_FT_STROKER_LINEJOIN_MITER_FIXED);
    st.begin(0, 0, true);
    EXPECT_EQ(st.line(1, 1), 0);
    EXPECT_EQ(st.points(0), (std::vector<Pt>{{-453, 453, ON}}));
    EXPECT_EQ(st.points(1), (std::vector<Pt>{{453, -453, ON}}));
    EXPECT_EQ(st.border(0).movable, 0);
    EXPECT_EQ(st.s->center.x, 1);
}

TEST(StrokerBorder, ClosingOneAndTwoPointContours)
{
    Stroker st(640, SW_FT_STROKER_LINECAP_BUTT, SW_FT_STROKER_LINEJOIN_MITER_FIXED);
    // One point per border: the next sub-path start drops the contour.
    st.begin(0, 0, true);
    st.line(1, 0);
    EXPECT_EQ(st.border(0).num_points, 1u);
    st.begin(0, 6400, true);
    st.line(6400, 6400);
    EXPECT_EQ(st.points(0), (std::vector<Pt>{{0, 7040, ON}, {6400, 7040, ON}}));
    EXPECT_EQ(st.border(0).start, 0);

    // Two points: closing keeps one, the last moved over the first.
    st.begin(0, 0, true);
    st.line(6400, 0);
    EXPECT_EQ(st.points(0), (std::vector<Pt>{{6400, 7040, ON | BEGIN | END}, {0, 640, ON}, {6400, 640, ON}}));
    EXPECT_EQ(st.points(0)[0].tag, 13);
    EXPECT_EQ(st.border(0).start, 1);
}

// ---- Caps -------------------------------------------------------------------------

TEST(StrokerCaps, OpenLineWithEachCap)
{
    struct Case { SW_FT_Stroker_LineCap cap; std::vector<Pt> contour; } cases[] = {
        {SW_FT_STROKER_LINECAP_BUTT,
         {{0, 640, ON | BEGIN}, {6400, 640, ON}, {6400, -640, ON}, {6400, -640, ON}, {0, -640, ON | END}}},
        {SW_FT_STROKER_LINECAP_SQUARE,
         {{-640, 640, ON | BEGIN}, {7040, 640, ON}, {7040, -640, ON}, {6400, -640, ON}, {0, -640, ON},
          {-640, -640, ON | END}}},
        {SW_FT_STROKER_LINECAP_ROUND,
         {{0, 640, ON | BEGIN}, {6400, 640, ON},
          {6753, 640, CUBIC}, {7040, 353, CUBIC}, {7040, 0, ON},
          {7040, -353, CUBIC}, {6753, -640, CUBIC}, {6400, -640, ON},
          {6400, -640, ON}, {0, -640, ON},
          {-353, -640, CUBIC}, {-640, -353, CUBIC}, {-640, 0, ON},
          {-640, 353, CUBIC}, {-353, 640, CUBIC | END}}},
        // Unknown caps end like butt caps.
        {7, {{0, 640, ON | BEGIN}, {6400, 640, ON}, {6400, -640, ON}, {6400, -640, ON}, {0, -640, ON | END}}},
    };
    for (const Case& c : cases) {
        Stroker st(640, c.cap, SW_FT_STROKER_LINEJOIN_MITER_FIXED);
        st.begin(0, 0, true);
        ASSERT_EQ(st.line(6400, 0), 0);
        ASSERT_EQ(st.end(), 0);
        EXPECT_EQ(st.points(0), c.contour) << "cap " << c.cap;
        EXPECT_EQ(st.border(1).num_points, 0u);
        SW_FT_UInt points = 99, contours = 99;
        EXPECT_EQ(SW_FT_Stroker_GetCounts(st.s, &points, &contours), 0);
        EXPECT_EQ(points, c.contour.size());
        EXPECT_EQ(contours, 1u);
    }
}

// ---- Joins -------------------------------------------------------------------------

TEST(StrokerJoins, ClosedSquareWithFixedMiters)
{
    Stroker st(640, SW_FT_STROKER_LINECAP_BUTT, SW_FT_STROKER_LINEJOIN_MITER_FIXED, 0x40000);
    ASSERT_EQ(st.square(), 0);
    EXPECT_EQ(st.points(0), (std::vector<Pt>{{640, 640, ON | BEGIN}, {5760, 640, ON}, {5760, 5760, ON},
                                             {640, 5760, ON | END}}));
    EXPECT_EQ(st.points(1), (std::vector<Pt>{{-640, -640, ON | BEGIN}, {-640, 7040, ON}, {7040, 7040, ON},
                                             {7040, -640, ON | END}}));
}

// A stroker keeps the rotations of whole multiples of 45 degrees from
// stroke to stroke.  Reused for many strokes of a few pens, mostly along
// the axes and diagonals (where its memo answers), it must give each the
// borders a fresh stroker gives.
TEST(StrokerJoins, AReusedStrokerGivesTheBordersOfAFreshOne)
{
    std::mt19937 rng(11);
    const SW_FT_Fixed radii[] = {96, 100, 640, 1};
    const SW_FT_Stroker_LineJoin joins[] = {SW_FT_STROKER_LINEJOIN_MITER_FIXED, SW_FT_STROKER_LINEJOIN_MITER_VARIABLE,
                                            SW_FT_STROKER_LINEJOIN_BEVEL, SW_FT_STROKER_LINEJOIN_ROUND};
    const SW_FT_Stroker_LineCap caps[] = {SW_FT_STROKER_LINECAP_BUTT, SW_FT_STROKER_LINECAP_SQUARE,
                                          SW_FT_STROKER_LINECAP_ROUND};
    Stroker reused(96, SW_FT_STROKER_LINECAP_BUTT, SW_FT_STROKER_LINEJOIN_MITER_FIXED);
    for (int i = 0; i < 3000; ++i) {
        const SW_FT_Fixed radius = radii[rng() % 4];
        const SW_FT_Stroker_LineCap cap = caps[rng() % 3];
        const SW_FT_Stroker_LineJoin join = joins[rng() % 4];
        const SW_FT_Fixed limit = 0x10000 + static_cast<SW_FT_Fixed>(rng() % 0x30000);
        const bool open = rng() % 2;
        std::vector<SW_FT_Vector> points = {{static_cast<long>(rng() % 2000), static_cast<long>(rng() % 2000)}};
        const int count = 2 + static_cast<int>(rng() % 8);
        for (int k = 0; k < count; ++k) {
            // Along an axis or a diagonal, now and then anywhere.
            static const int directions[8][2] = {{1, 0}, {1, 1}, {0, 1}, {-1, 1}, {-1, 0}, {-1, -1}, {0, -1}, {1, -1}};
            const long step = 1 + static_cast<long>(rng() % 900);
            const int d = static_cast<int>(rng() % 9);
            const long dx = d == 8 ? static_cast<long>(rng() % 1801) - 900 : directions[d][0] * step;
            const long dy = d == 8 ? static_cast<long>(rng() % 1801) - 900 : directions[d][1] * step;
            points.push_back({points.back().x + dx, points.back().y + dy});
        }
        Stroker fresh(radius, cap, join, limit);
        SW_FT_Stroker_Set(reused.s, radius, cap, join, limit);
        for (Stroker* st : {&reused, &fresh}) {
            st->begin(points[0].x, points[0].y, open);
            for (size_t k = 1; k < points.size(); ++k)
                ASSERT_EQ(st->line(points[k].x, points[k].y), 0);
            ASSERT_EQ(st->end(), 0);
        }
        ASSERT_EQ(reused.points(0), fresh.points(0)) << "stroke " << i;
        ASSERT_EQ(reused.points(1), fresh.points(1)) << "stroke " << i;
    }
}

TEST(StrokerJoins, InnerBordersCrossOnlyWhenBothSegmentsAreLongEnough)
{
    struct Case { long x1, y2; std::vector<Pt> inner, outer; } cases[] = {
        // (0, 0) - (6400, 0) - (6400, 6400): crossing radius * sqrt 2 from the corner.
        {6400, 6400, {{0, 640, ON}, {5760, 640, ON}, {5760, 6400, ON}},
         {{0, -640, ON}, {7040, -640, ON}, {7040, 6400, ON}}},
        // The second segment is shorter than the radius.
        {6400, 500, {{0, 640, ON}, {6400, 640, ON}, {5760, 0, ON}, {5760, 500, ON}},
         {{0, -640, ON}, {7040, -640, ON}, {7040, 500, ON}}},
        // The first one is.
        {500, 6400, {{0, 640, ON}, {500, 640, ON}, {-140, 0, ON}, {-140, 6400, ON}},
         {{0, -640, ON}, {1140, -640, ON}, {1140, 6400, ON}}},
    };
    for (const Case& c : cases) {
        Stroker st(640, SW_FT_STROKER_LINECAP_BUTT, SW_FT_STROKER_LINEJOIN_MITER_FIXED);
        st.begin(0, 0, true);
        st.line(c.x1, 0);
        st.line(c.x1, c.y2);
        EXPECT_EQ(st.points(0), c.inner) << c.x1 << ", " << c.y2;
        EXPECT_EQ(st.points(1), c.outer) << c.x1 << ", " << c.y2;
    }
}

TEST(StrokerJoins, SharpTurnMiterBevelAndClippedMiter)
{
    // (0, 0) - (6400, 0), then 100 pixels at 170 degrees; limit 4.
    SW_FT_Vector d;
    SW_FT_Vector_From_Polar(&d, 6400, deg(170));
    ASSERT_EQ(d.x, -6303);
    ASSERT_EQ(d.y, 1111);
    const std::vector<Pt> inner = {{0, 640, ON}, {6400, 640, ON}, {6289, -630, ON}, {-14, 481, ON}};
    struct Case { SW_FT_Stroker_LineJoin join; std::vector<Pt> outer; } cases[] = {
        {SW_FT_STROKER_LINEJOIN_BEVEL, {{0, -640, ON}, {6400, -640, ON}, {6511, 630, ON}, {208, 1741, ON}}},
        // 4 cos 85 < 1: too sharp for the miter, so a bevel.
        {SW_FT_STROKER_LINEJOIN_MITER_FIXED, {{0, -640, ON}, {6400, -640, ON}, {6511, 630, ON}, {208, 1741, ON}}},
        {42, {{0, -640, ON}, {6400, -640, ON}, {6511, 630, ON}, {208, 1741, ON}}},
        // Clipped at 4 * radius along the bisector: both points lie on the
        // offset lines, (8914, -640) on y = -640.
        {SW_FT_STROKER_LINEJOIN_MITER_VARIABLE,
         {{0, -640, ON}, {8914, -640, ON}, {8986, 194, ON}, {208, 1741, ON}}},
    };
    for (const Case& c : cases) {
        Stroker st(640, SW_FT_STROKER_LINECAP_BUTT, c.join, 0x40000);
        st.begin(0, 0, true);
        st.line(6400, 0);
        st.line(6400 + d.x, d.y);
        EXPECT_EQ(st.points(0), inner) << "join " << c.join;
        EXPECT_EQ(st.points(1), c.outer) << "join " << c.join;
    }

    // At 90 degrees the fixed miter makes its tip (4 cos 45 >= 1).
    Stroker st(640, SW_FT_STROKER_LINECAP_BUTT, SW_FT_STROKER_LINEJOIN_MITER_FIXED, 0x40000);
    st.begin(0, 0, true);
    st.line(6400, 0);
    st.line(6400, 6400);
    EXPECT_EQ(st.points(1)[1], (Pt{7040, -640, ON}));
}

TEST(StrokerJoins, RoundJoinArcPieces)
{
    // Turns of 90, 135 and 180 degrees; the arc is on the outer border 1.
    struct Case { long x, y; int pieces; } cases[] = {{6400, 6400, 1}, {0, 6400, 2}, {0, 0, 2}};
    for (const Case& c : cases) {
        Stroker st(640, SW_FT_STROKER_LINECAP_BUTT, SW_FT_STROKER_LINEJOIN_ROUND);
        st.begin(0, 0, true);
        st.line(6400, 0);
        st.line(c.x, c.y);
        EXPECT_EQ(st.count_tags(1, CUBIC), 2 * c.pieces) << c.x << ", " << c.y;
        EXPECT_EQ(st.count_tags(0, CUBIC), 0);
    }
    // The 90 degree arc: from the end of the first border to the start of
    // the second, handles 640 * 4/3 * tan 22.5 = 353 long.
    Stroker st(640, SW_FT_STROKER_LINECAP_BUTT, SW_FT_STROKER_LINEJOIN_ROUND);
    st.begin(0, 0, true);
    st.line(6400, 0);
    st.line(6400, 6400);
    EXPECT_EQ(st.points(1), (std::vector<Pt>{{0, -640, ON}, {6400, -640, ON}, {6753, -640, CUBIC},
                                             {7040, -353, CUBIC}, {7040, 0, ON}, {7040, 6400, ON}}));
}

// ---- Curves --------------------------------------------------------------------------

TEST(StrokerCurves, QuarterCircleReachesEachBorderAsFourCubics)
{
    Stroker st(640, SW_FT_STROKER_LINECAP_BUTT, SW_FT_STROKER_LINEJOIN_ROUND);
    st.begin(6400, 0, true);
    ASSERT_EQ(st.cubic(6400, 3535, 3535, 6400, 0, 6400), 0);
    EXPECT_EQ(st.points(0), (std::vector<Pt>{
        {5760, 0, ON},
        {5760, 815, CUBIC}, {5607, 1532, CUBIC}, {5307, 2240, ON},
        {5007, 2949, CUBIC}, {4608, 3536, CUBIC}, {4072, 4072, ON},
        {3536, 4608, CUBIC}, {2949, 5007, CUBIC}, {2241, 5307, ON},
        {1532, 5607, CUBIC}, {815, 5760, CUBIC}, {0, 5760, ON}}));
    EXPECT_EQ(st.points(1), (std::vector<Pt>{
        {7040, 0, ON},
        {7040, 951, CUBIC}, {6833, 1918, CUBIC}, {6485, 2740, ON},
        {6137, 3563, CUBIC}, {5600, 4356, CUBIC}, {4978, 4978, ON},
        {4356, 5600, CUBIC}, {3563, 6137, CUBIC}, {2739, 6485, ON},
        {1918, 6833, CUBIC}, {951, 7040, CUBIC}, {0, 7040, ON}}));
    EXPECT_EQ(st.border(0).movable, 0);
    EXPECT_EQ(st.s->center.x, 0);
    EXPECT_EQ(st.s->center.y, 6400);
    EXPECT_EQ(st.s->angle_in, -SW_FT_ANGLE_180); // atan2 of -x
}

TEST(StrokerCurves, ConicSplitsAtThirtyDegrees)
{
    // First leg along +x; second leg at exactly 30 degrees, then 32 units
    // (1/2048 degree) less.
    ASSERT_EQ(SW_FT_Atan2(6005, 3467), deg(30));
    ASSERT_EQ(SW_FT_Atan2(6012, 3471), deg(30) - 32);
    struct Case { long dx, dy; int pieces; } cases[] = {{6005, 3467, 2}, {6012, 3471, 1}};
    for (const Case& c : cases) {
        Stroker st(640, SW_FT_STROKER_LINECAP_BUTT, SW_FT_STROKER_LINEJOIN_ROUND);
        st.begin(0, 0, true);
        ASSERT_EQ(st.conic(6400, 0, 6400 + c.dx, c.dy), 0);
        for (int b = 0; b < 2; ++b) {
            EXPECT_EQ(st.count_tags(b, 0), c.pieces) << c.dx;
            EXPECT_EQ(int(st.border(b).num_points), 1 + 2 * c.pieces);
        }
    }
    Stroker st(640, SW_FT_STROKER_LINECAP_BUTT, SW_FT_STROKER_LINEJOIN_ROUND);
    st.begin(0, 0, true);
    st.conic(6400, 0, 6400 + 6005, 3467);
    EXPECT_EQ(st.points(0), (std::vector<Pt>{{0, 640, ON}, {3112, 640, 0}, {6129, 1482, ON},
                                             {9152, 2328, 0}, {12085, 4021, ON}}));
}

TEST(StrokerCurves, DegenerateCurvesOnlyMoveTheCurrentPoint)
{
    Stroker st(640, SW_FT_STROKER_LINECAP_BUTT, SW_FT_STROKER_LINEJOIN_MITER_FIXED);
    st.begin(0, 0, true);
    st.line(6400, 0);
    std::vector<Pt> before0 = st.points(0), before1 = st.points(1);
    // Turning corners, but every point is within one unit of the last.
    EXPECT_EQ(st.conic(6401, 1, 6400, 2), 0);
    EXPECT_EQ(st.s->center.y, 2);
    EXPECT_EQ(st.cubic(6399, 3, 6398, 2, 6399, 1), 0);
    EXPECT_EQ(st.s->center.x, 6399);
    EXPECT_EQ(st.s->center.y, 1);
    EXPECT_EQ(st.points(0), before0);
    EXPECT_EQ(st.points(1), before1);
    EXPECT_EQ(st.s->angle_in, 0);
    EXPECT_EQ(st.border(0).movable, 1);

    // As the first segment they leave the sub-path unstarted.
    st.begin(0, 0, true);
    EXPECT_EQ(st.conic(1, 1, 0, 1), 0);
    EXPECT_EQ(st.s->at_start, 1);
}

TEST(StrokerCurves, BackwardsInnerPiecesLoopAroundTheCurve)
{
    // A tight arch with a radius larger than its bend: the inner border
    // would run against the curve, so each piece becomes a loop: out to the
    // crossing, to the end, back along the piece and to the end again.
    Stroker st(1280, SW_FT_STROKER_LINECAP_BUTT, SW_FT_STROKER_LINEJOIN_MITER_FIXED);
    st.begin(0, 0, true);
    ASSERT_EQ(st.conic(640, 640, 1280, 0), 0);
    EXPECT_EQ(st.points(0).size(), 9u);
    EXPECT_EQ(st.points(1), (std::vector<Pt>{
        {905, -905, ON},
        {879, -879, ON}, {892, -905, ON}, {918, -892, 0}, {905, -905, ON}, {892, -905, ON},
        {640, -400, ON}, {640, -960, ON}, {782, -960, 0}, {892, -905, ON}, {640, -960, ON},
        {640, -400, ON}, {388, -905, ON}, {498, -960, 0}, {640, -960, ON}, {388, -905, ON},
        {401, -879, ON}, {375, -905, ON}, {362, -892, 0}, {388, -905, ON}, {375, -905, ON}}));

    // Round joins on a closed path skip the check: plain pieces.
    Stroker round(1280, SW_FT_STROKER_LINECAP_BUTT, SW_FT_STROKER_LINEJOIN_ROUND);
    round.begin(0, 0, false);
    ASSERT_EQ(round.conic(640, 640, 1280, 0), 0);
    EXPECT_EQ(round.points(1).size(), 9u);
}

// ---- Counting and export ---------------------------------------------------------------

TEST(StrokerExport, BorderCountsAndExportRules)
{
    Stroker st(640, SW_FT_STROKER_LINECAP_BUTT, SW_FT_STROKER_LINEJOIN_MITER_FIXED);
    ASSERT_EQ(st.square(), 0);

    // Not counted yet: nothing is exported.
    Outline out;
    SW_FT_Outline* o = out.room(16);
    SW_FT_Stroker_Export(st.s, o);
    EXPECT_EQ(o->point_count, 0);
    EXPECT_EQ(o->contour_count, 0);

    SW_FT_UInt points = 99, contours = 99;
    EXPECT_EQ(SW_FT_Stroker_GetBorderCounts(st.s, 2, &points, &contours), -1);
    EXPECT_EQ(points, 0u);
    EXPECT_EQ(contours, 0u);
    points = contours = 99;
    EXPECT_EQ(SW_FT_Stroker_GetBorderCounts(nullptr, 0, &points, &contours), -1);
    EXPECT_EQ(points, 0u);
    EXPECT_EQ(SW_FT_Stroker_GetBorderCounts(st.s, 2, nullptr, nullptr), -1);
    EXPECT_EQ(SW_FT_Stroker_GetBorderCounts(st.s, 0, nullptr, nullptr), 0);
    EXPECT_EQ(st.border(0).valid, 1);
    EXPECT_EQ(st.border(1).valid, 0);

    // Only the counted border goes out; border 2 does nothing.
    SW_FT_Stroker_ExportBorder(st.s, 1, o);
    SW_FT_Stroker_ExportBorder(st.s, 2, o);
    EXPECT_EQ(o->point_count, 0);
    SW_FT_Stroker_ExportBorder(st.s, 0, o);
    EXPECT_EQ(o->point_count, 4);

    EXPECT_EQ(SW_FT_Stroker_GetBorderCounts(st.s, 1, &points, &contours), 0);
    EXPECT_EQ(points, 4u);
    EXPECT_EQ(contours, 1u);
    SW_FT_Stroker_ExportBorder(st.s, 1, o);
    ASSERT_EQ(o->point_count, 8);
    ASSERT_EQ(o->contour_count, 2);
    EXPECT_EQ(o->contour_ends[0], 3);
    EXPECT_EQ(o->contour_ends[1], 7);
    const long expect[8][2] = {{640, 640}, {5760, 640}, {5760, 5760}, {640, 5760},
                               {-640, -640}, {-640, 7040}, {7040, 7040}, {7040, -640}};
    for (int i = 0; i < 8; ++i) {
        EXPECT_EQ(o->points[i].x, expect[i][0]) << i;
        EXPECT_EQ(o->points[i].y, expect[i][1]) << i;
        EXPECT_EQ(o->tags[i], SW_FT_CURVE_TAG_ON) << i;
    }

    // Exporting leaves the stroker as it was: again onto another outline.
    Outline again;
    SW_FT_Outline* o2 = again.room(16);
    SW_FT_Stroker_Export(st.s, o2);
    EXPECT_EQ(o2->point_count, 8);

    // An outline record without arrays receives nothing.
    SW_FT_Outline bare{};
    SW_FT_Stroker_Export(st.s, &bare);
    EXPECT_EQ(bare.point_count, 0);
    EXPECT_EQ(bare.contour_count, 0);
}

TEST(StrokerExport, CurveTagsBecomeOutlineTags)
{
    Stroker st(640, SW_FT_STROKER_LINECAP_ROUND, SW_FT_STROKER_LINEJOIN_ROUND);
    st.begin(0, 0, true);
    st.conic(6400, 0, 6400, 6400);
    ASSERT_EQ(st.end(), 0);
    SW_FT_UInt points, contours;
    SW_FT_Stroker_GetCounts(st.s, &points, &contours);
    ASSERT_EQ(contours, 1u);
    Outline out;
    SW_FT_Outline* o = out.room(points);
    SW_FT_Stroker_Export(st.s, o);
    ASSERT_EQ(o->point_count, int(points));
    std::vector<Pt> border = st.points(0);
    for (SW_FT_UInt i = 0; i < points; ++i) {
        int tag = border[i].tag;
        int expect = (tag & ON) ? SW_FT_CURVE_TAG_ON : (tag & CUBIC) ? SW_FT_CURVE_TAG_CUBIC : SW_FT_CURVE_TAG_CONIC;
        EXPECT_EQ(o->tags[i], expect) << i;
    }
    EXPECT_GT(st.count_tags(0, 0), 0);
    EXPECT_GT(st.count_tags(0, CUBIC), 0);
}

TEST(StrokerExport, MalformedBorderIsNeitherCountedNorExported)
{
    Stroker st(640, SW_FT_STROKER_LINECAP_BUTT, SW_FT_STROKER_LINEJOIN_MITER_FIXED);
    st.begin(0, 0, true);
    st.line(6400, 0);
    ASSERT_EQ(st.end(), 0);
    SW_FT_UInt points, contours;
    SW_FT_Stroker_GetCounts(st.s, &points, &contours);
    EXPECT_EQ(points, 5u);
    EXPECT_EQ(st.border(0).valid, 1);

    // A sub-path still open: its contour has no END tag yet.
    st.begin(0, 6400, true);
    st.line(6400, 6400);
    SW_FT_Stroker_GetCounts(st.s, &points, &contours);
    EXPECT_EQ(points, 0u);
    EXPECT_EQ(contours, 0u);
    EXPECT_EQ(st.border(0).valid, 0);
    EXPECT_EQ(st.border(1).valid, 0);

    // Sized by those counts, the outline must stay untouched.
    Outline out;
    SW_FT_Outline* o = out.room(0);
    SW_FT_Stroker_Export(st.s, o);
    EXPECT_EQ(o->point_count, 0);
    EXPECT_EQ(o->contour_count, 0);
}

TEST(StrokerExport, MoreThan32767PointsExportCompletely)
{
    // A 20000-segment zigzag with bevel joins.
    Stroker st(64, SW_FT_STROKER_LINECAP_BUTT, SW_FT_STROKER_LINEJOIN_BEVEL);
    st.begin(0, 0, true);
    for (int i = 1; i <= 20000; ++i)
        ASSERT_EQ(st.line(i * 640, (i & 1) * 640), 0);
    ASSERT_EQ(st.end(), 0);

    SW_FT_UInt points = 0, contours = 0;
    ASSERT_EQ(SW_FT_Stroker_GetCounts(st.s, &points, &contours), 0);
    EXPECT_EQ(points, 60002u);
    EXPECT_EQ(contours, 1u);
    Outline out;
    SW_FT_Outline* o = out.room(points);
    SW_FT_Stroker_Export(st.s, o);
    ASSERT_EQ(o->point_count, 60002);
    ASSERT_EQ(o->contour_count, 1);
    EXPECT_EQ(o->contour_ends[0], 60001);
    const SW_FT_StrokeBorder& b = st.border(0);
    long far = 0;
    for (SW_FT_UInt i = 0; i < points; ++i) {
        ASSERT_EQ(o->points[i].x, b.points[i].x) << i;
        ASSERT_EQ(o->points[i].y, b.points[i].y) << i;
        ASSERT_EQ(o->tags[i], SW_FT_CURVE_TAG_ON) << i;
        far = o->points[i].x > far ? o->points[i].x : far;
    }
    // The far end made it out.
    EXPECT_GE(far, 20000L * 640);
}

// ---- Failures -----------------------------------------------------------------------------

TEST(StrokerFailures, FailedGrowthIsReportedAndKeepsTheArrays)
{
    // A border made to look full to the last index cannot grow: the
    // operation that needs room reports out of memory, every caller passes
    // it up, and the border keeps its arrays.  (Round joins and caps keep
    // the operations from reading the faked border's points.)
    struct Case {
        const char* what;
        int faked, failing;
        SW_FT_Error (*action)(Stroker&);
    } cases[] = {
        {"round join on the outer border", 1, 1, [](Stroker& st) { return st.line(6400, 6400); }},
        {"conic piece", 0, 0, [](Stroker& st) { return st.conic(12800, 0, 12800, 6400); }},
        {"cubic piece", 0, 0, [](Stroker& st) { return st.cubic(9000, 0, 12800, 0, 12800, 6400); }},
        {"open end appending border 1", 1, 0, [](Stroker& st) { return st.end(); }},
    };
    for (const Case& c : cases) {
        Stroker st(640, SW_FT_STROKER_LINECAP_ROUND, SW_FT_STROKER_LINEJOIN_ROUND);
        st.begin(0, 0, true);
        ASSERT_EQ(st.line(6400, 0), 0);
        SW_FT_StrokeBorder& faked = st.border(c.faked);
        SW_FT_StrokeBorder& failing = st.border(c.failing);
        const SW_FT_StrokeBorder saved = faked;
        faked.num_points = 0x7FFFFFFF;
        if (c.faked == c.failing)
            faked.max_points = 0x7FFFFFFF;
        SW_FT_Vector* points = failing.points;
        unsigned char* tags = failing.tags;
        SW_FT_UInt capacity = failing.max_points;

        EXPECT_EQ(c.action(st), SW_FT_ERR_OUT_OF_MEMORY) << c.what;
        EXPECT_EQ(failing.points, points) << c.what;
        EXPECT_EQ(failing.tags, tags) << c.what;
        EXPECT_EQ(failing.max_points, capacity) << c.what;
        faked = saved;
    }
}

TEST(StrokerFailures, CallsOutOfOrderStayWithinTheBorders)
{
    // A rewind in the middle of a straight segment: the next line has no
    // provisional end left to replace.
    {
        Stroker st(640, SW_FT_STROKER_LINECAP_BUTT, SW_FT_STROKER_LINEJOIN_MITER_FIXED);
        st.begin(0, 0, true);
        st.line(6400, 0);
        SW_FT_Stroker_Rewind(st.s);
        EXPECT_EQ(st.line(6400, 6400), 0);
        EXPECT_EQ(st.border(0).num_points, 2u);
    }
    // Ending a sub-path that never opened a contour.
    {
        Stroker st(640, SW_FT_STROKER_LINECAP_BUTT, SW_FT_STROKER_LINEJOIN_MITER_FIXED);
        EXPECT_EQ(st.end(), 0);
        st.s->subpath_open = 1;
        EXPECT_EQ(st.end(), 0);
        // The caps' points belong to no contour: nothing counts.
        SW_FT_UInt points = 99, contours = 99;
        SW_FT_Stroker_GetCounts(st.s, &points, &contours);
        EXPECT_EQ(points, 0u);
        EXPECT_EQ(contours, 0u);
        EXPECT_EQ(st.border(0).num_points, 3u);
        EXPECT_EQ(st.border(1).num_points, 0u);
    }
    // A curve after a rewind, with the wide-stroke check still on and no
    // border point to test it against.
    {
        Stroker st(640, SW_FT_STROKER_LINECAP_BUTT, SW_FT_STROKER_LINEJOIN_MITER_FIXED);
        st.begin(0, 0, true);
        st.line(6400, 0);
        ASSERT_EQ(st.end(), 0);
        SW_FT_Stroker_Rewind(st.s);
        st.s->angle_in = 0;
        EXPECT_EQ(st.conic(9600, 0, 12800, 0), 0);
        EXPECT_EQ(st.border(0).num_points, 2u);
    }
}

// ---- Outline parsing --------------------------------------------------------------------

TEST(StrokerParse, NullEmptyAndOnePointContours)
{
    Stroker st(640, SW_FT_STROKER_LINECAP_BUTT, SW_FT_STROKER_LINEJOIN_MITER_FIXED);
    Outline empty;
    EXPECT_EQ(SW_FT_Stroker_ParseOutline(nullptr, empty.get()), -1);
    EXPECT_EQ(SW_FT_Stroker_ParseOutline(st.s, nullptr), -1);
    EXPECT_EQ(SW_FT_Stroker_ParseOutline(st.s, empty.get()), 0);
    EXPECT_EQ(st.border(0).num_points, 0u);
    EXPECT_EQ(st.border(1).num_points, 0u);

    // A one-point contour is skipped; so is one whose points all coincide.
    Outline o;
    contour(o, {{640, 640, 1}}, true);
    contour(o, {{0, 0, 1}, {6400, 0, 1}}, true);
    contour(o, {{64, 64, 1}, {64, 64, 1}, {64, 64, 1}}, false);
    ASSERT_EQ(SW_FT_Stroker_ParseOutline(st.s, o.get()), 0);
    EXPECT_EQ(st.points(0), (std::vector<Pt>{{0, 640, ON | BEGIN}, {6400, 640, ON}, {6400, -640, ON},
                                             {6400, -640, ON}, {0, -640, ON | END}}));
    EXPECT_EQ(st.border(1).num_points, 0u);
}

TEST(StrokerParse, ClosedSquareOutline)
{
    Outline o;
    contour(o, {{0, 0, 1}, {6400, 0, 1}, {6400, 6400, 1}, {0, 6400, 1}, {0, 0, 1}}, false);
    Stroker st(640, SW_FT_STROKER_LINECAP_BUTT, SW_FT_STROKER_LINEJOIN_MITER_FIXED);
    // Leftovers of an earlier stroke go: parsing rewinds.
    st.begin(0, 0, true);
    st.line(100, 100);
    ASSERT_EQ(SW_FT_Stroker_ParseOutline(st.s, o.get()), 0);
    EXPECT_EQ(st.points(0), (std::vector<Pt>{{640, 640, ON | BEGIN}, {5760, 640, ON}, {5760, 5760, ON},
                                             {640, 5760, ON | END}}));
    EXPECT_EQ(st.points(1), (std::vector<Pt>{{-640, -640, ON | BEGIN}, {-640, 7040, ON}, {7040, 7040, ON},
                                             {7040, -640, ON | END}}));
}

TEST(StrokerParse, MalformedContoursReturnMinusTwo)
{
    struct Case { const char* what; std::vector<Pt> pts; } cases[] = {
        {"starts with a cubic control", {{0, 0, 2}, {6400, 0, 1}, {6400, 6400, 1}}},
        {"tag 3 reads as cubic", {{0, 0, 3}, {6400, 0, 1}}},
        {"lone cubic control", {{0, 0, 1}, {6400, 0, 2}, {6400, 6400, 1}}},
        {"cubic control at the end", {{0, 0, 1}, {6400, 0, 1}, {6400, 6400, 2}}},
        {"cubic after a conic", {{0, 0, 1}, {6400, 0, 0}, {6400, 6400, 2}, {0, 6400, 2}, {0, 0, 1}}},
    };
    for (const Case& c : cases) {
        Outline o;
        contour(o, c.pts, true);
        Stroker st(640, SW_FT_STROKER_LINECAP_BUTT, SW_FT_STROKER_LINEJOIN_MITER_FIXED);
        EXPECT_EQ(SW_FT_Stroker_ParseOutline(st.s, o.get()), -2) << c.what;
    }

    // Contours stroked before the bad one stay.
    Outline o;
    contour(o, {{0, 0, 1}, {6400, 0, 1}}, true);
    contour(o, {{0, 0, 2}, {6400, 0, 1}}, true);
    Stroker st(640, SW_FT_STROKER_LINECAP_BUTT, SW_FT_STROKER_LINEJOIN_MITER_FIXED);
    EXPECT_EQ(SW_FT_Stroker_ParseOutline(st.s, o.get()), -2);
    EXPECT_EQ(st.border(0).num_points, 5u);
}

TEST(StrokerParse, InconsistentOutlineRecordsAreRefused)
{
    SW_FT_Vector pts[4] = {{0, 0}, {6400, 0}, {6400, 6400}, {0, 6400}};
    unsigned char tags[4] = {1, 1, 1, 1};
    unsigned char open[3] = {1, 1, 1};
    struct Case { const char* what; int points, contours; std::vector<int> ends; } cases[] = {
        {"ends not increasing", 4, 2, {2, 2}},
        {"ends decreasing", 4, 2, {3, 1}},
        {"end beyond the points", 4, 1, {4}},
        {"huge end", 4, 2, {1, 0x7FFFFFFF}},
        {"negative end", 4, 2, {-1, 3}},
        {"last end short of the points", 4, 1, {2}},
        {"negative point count", -4, 1, {3}},
        {"negative contour count", 4, -1, {3}},
        {"points without contours", 4, 0, {}},
        {"contours without points", 0, 1, {0}},
    };
    for (const Case& c : cases) {
        std::vector<int> ends = c.ends;
        ends.push_back(0);
        SW_FT_Outline o = {c.contours, c.points, pts, tags, ends.data(), open, 0};
        Stroker st(640, SW_FT_STROKER_LINECAP_BUTT, SW_FT_STROKER_LINEJOIN_MITER_FIXED);
        EXPECT_EQ(SW_FT_Stroker_ParseOutline(st.s, &o), -2) << c.what;
        EXPECT_EQ(st.border(0).num_points, 0u) << c.what;
    }

    int ends[1] = {3};
    SW_FT_Outline good = {1, 4, pts, tags, ends, open, 0};
    Stroker st(640, SW_FT_STROKER_LINECAP_BUTT, SW_FT_STROKER_LINEJOIN_MITER_FIXED);
    EXPECT_EQ(SW_FT_Stroker_ParseOutline(st.s, &good), 0);
    const char* names[4] = {"points", "tags", "contour_ends", "contour_open"};
    for (int k = 0; k < 4; ++k) {
        SW_FT_Outline bad = good;
        if (k == 0) bad.points = nullptr;
        if (k == 1) bad.tags = nullptr;
        if (k == 2) bad.contour_ends = nullptr;
        if (k == 3) bad.contour_open = nullptr;
        EXPECT_EQ(SW_FT_Stroker_ParseOutline(st.s, &bad), -2) << "null " << names[k];
    }
}

TEST(StrokerParse, ConicOnlyContourClosesAtTheMidpoint)
{
    // Four conic controls: the start is halfway between the last and the
    // first, and the implied on-curve points are the midpoints between.
    Outline o;
    contour(o, {{0, -6400, 0}, {6400, 0, 0}, {0, 6400, 0}, {-6401, 0, 0}}, false);
    Stroker parsed(640, SW_FT_STROKER_LINECAP_BUTT, SW_FT_STROKER_LINEJOIN_ROUND);
    ASSERT_EQ(SW_FT_Stroker_ParseOutline(parsed.s, o.get()), 0);

    Stroker manual(640, SW_FT_STROKER_LINECAP_BUTT, SW_FT_STROKER_LINEJOIN_ROUND);
    manual.begin(-3200, -3200, false); // (-6401 + 0) / 2 truncates toward zero
    manual.conic(0, -6400, 3200, -3200);
    manual.conic(6400, 0, 3200, 3200);
    manual.conic(0, 6400, -3200, 3200);
    manual.conic(-6401, 0, -3200, -3200);
    ASSERT_EQ(manual.end(), 0);
    EXPECT_EQ(parsed.points(0), manual.points(0));
    EXPECT_EQ(parsed.points(1), manual.points(1));
    EXPECT_EQ(parsed.s->start_point.x, -3200);
    EXPECT_EQ(parsed.s->start_point.y, -3200);
    EXPECT_GT(parsed.count_tags(0, 0), 4);
}

TEST(StrokerParse, CurvesFollowTheTags)
{
    struct Case {
        const char* what;
        std::vector<Pt> pts;
        void (*manual)(Stroker&);
    } cases[] = {
        {"cubic without end point", {{0, 0, 1}, {6400, 0, 1}, {6400, 6400, 2}, {0, 6400, 2}},
         [](Stroker& m) {
             m.begin(0, 0, true);
             m.line(6400, 0);
             m.cubic(6400, 6400, 0, 6400, 0, 0);
         }},
        {"conic first, last on the curve", {{6400, 0, 0}, {6400, 6400, 1}, {0, 6400, 1}, {0, 0, 1}},
         [](Stroker& m) {
             m.begin(0, 0, true);
             m.conic(6400, 0, 6400, 6400);
             m.line(0, 6400); // the last point was the start
         }},
        {"conic pending at the end", {{0, 0, 1}, {6400, 0, 1}, {6400, 6400, 0}}, [](Stroker& m) {
             m.begin(0, 0, true);
             m.line(6400, 0);
             m.conic(6400, 6400, 0, 0);
         }},
        {"two conics then a line", {{0, 0, 1}, {6400, 0, 0}, {6400, 6400, 0}, {0, 6400, 1}}, [](Stroker& m) {
             m.begin(0, 0, true);
             m.conic(6400, 0, 6400, 3200);
             m.conic(6400, 6400, 0, 6400);
         }},
    };
    for (const Case& c : cases) {
        Outline o;
        contour(o, c.pts, true);
        Stroker parsed(640, SW_FT_STROKER_LINECAP_ROUND, SW_FT_STROKER_LINEJOIN_MITER_VARIABLE);
        ASSERT_EQ(SW_FT_Stroker_ParseOutline(parsed.s, o.get()), 0) << c.what;
        Stroker manual(640, SW_FT_STROKER_LINECAP_ROUND, SW_FT_STROKER_LINEJOIN_MITER_VARIABLE);
        c.manual(manual);
        ASSERT_EQ(manual.end(), 0);
        EXPECT_EQ(parsed.points(0), manual.points(0)) << c.what;
        EXPECT_EQ(parsed.points(1), manual.points(1)) << c.what;
    }
}

TEST(StrokerParse, LoopsAndCornersTogetherMatchOneByOne)
{
    // The fast paths keep the loops of an outline waiting and find their
    // crossings several at a time, and work out the corners of a run of
    // straight segments side by side; every point and tag is the one of
    // loops and corners worked out one by one as they come.  Small curves
    // under wide pens make many loops, and crossings within one unit of
    // their neighbours, which are dropped; short segments next to long ones
    // make inner corners both cut and not, and contours back at their start
    // take the corner there with their last run.
    std::mt19937 rng(1414);
    auto uniform = [&](long lo, long hi) { return std::uniform_int_distribution<long>(lo, hi)(rng); };
    const SW_FT_Stroker_LineJoin joins[] = {SW_FT_STROKER_LINEJOIN_MITER_FIXED, SW_FT_STROKER_LINEJOIN_MITER_VARIABLE,
                                            SW_FT_STROKER_LINEJOIN_BEVEL, SW_FT_STROKER_LINEJOIN_ROUND};
    const SW_FT_Stroker_LineCap caps[] = {SW_FT_STROKER_LINECAP_BUTT, SW_FT_STROKER_LINECAP_SQUARE,
                                          SW_FT_STROKER_LINECAP_ROUND};
    for (int iteration = 0; iteration < 600; ++iteration) {
        const long scale = iteration % 3 == 0 ? 8 : iteration % 3 == 1 ? 64 : 2000;
        Outline o;
        for (int c = uniform(1, 4); c > 0; --c) {
            std::vector<Pt> pts = {{uniform(0, scale), uniform(0, scale), ON}};
            const bool straight = iteration % 4 == 0;
            for (int k = uniform(1, straight ? 20 : 12); k > 0; --k) {
                const long kind = straight ? 0 : uniform(0, 2); // a line, a conic or a cubic
                for (long j = 0; j < kind + 1; ++j)
                    pts.push_back({uniform(0, scale), uniform(0, scale), j == kind ? ON : kind == 1 ? 0 : CUBIC});
            }
            if (uniform(0, 1) == 1) // back at the start, as closed paths convert
                pts.push_back(pts[0]);
            contour(o, pts, uniform(0, 1) == 1);
        }
        const SW_FT_Fixed radius = uniform(1, 4 * scale);
        const SW_FT_Stroker_LineJoin join = joins[uniform(0, 3)];
        const SW_FT_Stroker_LineCap cap = caps[uniform(0, 2)];
        const SW_FT_Fixed limit = uniform(0x10000, 0x60000); // miters whole and clipped
        Stroker together(radius, cap, join, limit), alone(radius, cap, join, limit);
        alone.s->one_by_one = 1;
        ASSERT_EQ(SW_FT_Stroker_ParseOutline(together.s, o.get()), 0);
        ASSERT_EQ(SW_FT_Stroker_ParseOutline(alone.s, o.get()), 0);
        for (int side = 0; side < 2; ++side)
            ASSERT_EQ(together.points(side), alone.points(side)) << "iteration " << iteration << " border " << side;
    }
}

// ---- Range --------------------------------------------------------------------------------

// Absurd coordinates, radii and limits stroke without undefined behaviour
// (the sanitizer build traps on any); the results are not specified.
TEST(StrokerRange, ExtremeValuesAreWellDefined)
{
    const long big = LONG_MAX, small = LONG_MIN;
    const long coords[] = {small, small + 1, -0x40000000L, -1, 0, 1, 0x3FFFFFFFL, 0x7FFFFFFFL, big};
    const SW_FT_Fixed radii[] = {0, 1, 640, 0x7FFFFFFFL, big, small, -640};
    const SW_FT_Fixed limits[] = {0x10000, 0x40000, big};
    for (SW_FT_Fixed radius : radii) {
        for (SW_FT_Fixed limit : limits) {
            for (int style = 0; style < 4; ++style) {
                Outline o;
                std::vector<Pt> pts;
                for (size_t i = 0; i < sizeof coords / sizeof *coords; ++i) {
                    long x = coords[i], y = coords[(i * 5 + 3) % 9];
                    pts.push_back({x, y, i % 3 == 1 ? 0 : 1});
                }
                contour(o, pts, style & 1);
                contour(o, {{big, big, 1}, {small, small, 2}, {0, big, 2}, {big, 0, 1}, {small, 0, 1}}, true);
                contour(o, {{small, big, 0}, {big, small, 0}, {0, 0, 0}}, false);
                Stroker st(radius, style % 3, style);
                ASSERT_EQ(SW_FT_Stroker_ParseOutline(st.s, o.get()), 0);
                SW_FT_UInt points = 0, contours = 0;
                SW_FT_Stroker_GetCounts(st.s, &points, &contours);
                Outline out;
                SW_FT_Outline* result = out.room(points + 1);
                SW_FT_Stroker_Export(st.s, result);
                EXPECT_EQ(result->point_count, int(points));
                EXPECT_EQ(result->contour_count, int(contours));
            }
        }
    }
}

} // namespace
