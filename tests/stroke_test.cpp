// Stroke rasterization: the pen radius and the other stroker settings, dashes
// in user space, export into the outline that is filled, and the inputs that
// must draw nothing.  Most checks compare the spans of a stroke with those of
// a reference built here from the stroker itself with known settings, so a
// wrong radius or miter limit shows as a different list.
#include "raster_helpers.h"
#include "sw_ft_stroker.h"

#include <gtest/gtest.h>

#include <math.h>

#include <algorithm>
#include <array>
#include <initializer_list>
#include <limits>

using zt::Box;
using zt::Capture;
using zt::Outline;
using zt::Span;

namespace {

const double kNaN = std::numeric_limits<double>::quiet_NaN();
const double kInf = std::numeric_limits<double>::infinity();
const zeltra_matrix_t identity = {1, 0, 0, 1, 0, 0};

zeltra_stroke_data_t pen(double width, zeltra_line_cap_t cap = zeltra_line_cap_butt,
                         zeltra_line_join_t join = zeltra_line_join_miter, double miter_limit = 4.0,
                         zeltra_dash_t* dash = nullptr)
{
    return {width, miter_limit, cap, join, dash};
}

// A path built through the API, destroyed with its owner.
struct Path {
    zeltra_path_t* p = zeltra_path_create();
    ~Path() { zeltra_path_destroy(p); }
    Path() = default;
    Path(const Path&) = delete;
    Path& operator=(const Path&) = delete;
    Path& move(double x, double y) { return zeltra_path_move_to(p, x, y), *this; }
    Path& line(double x, double y) { return zeltra_path_line_to(p, x, y), *this; }
    Path& cubic(double x1, double y1, double x2, double y2, double x3, double y3)
    {
        return zeltra_path_cubic_to(p, x1, y1, x2, y2, x3, y3), *this;
    }
    Path& close() { return zeltra_path_close(p), *this; }
};

// The spans of the stroke of `path` through the library's stroke route.
std::vector<Span> stroke_spans(const zeltra_path_t* path, const zeltra_stroke_data_t& stroke,
                               const zeltra_matrix_t& matrix = identity, const zeltra_rect_t* clip = nullptr,
                               Box* box = nullptr)
{
    zeltra_rle_t* rle = zeltra_rle_create();
    // The fill rule is ignored: strokes are always non-zero.
    zeltra_rle_rasterize(rle, path, &matrix, clip, &stroke, zeltra_fill_rule_even_odd);
    std::vector<Span> spans = zt::rle_spans(rle);
    if (box)
        *box = zt::rle_box(rle);
    zeltra_rle_destroy(rle);
    return spans;
}

// The outline of a path the way the library converts it: points mapped,
// times 64, truncated; a close appends a copy of its contour's first point
// and marks the contour closed.
Outline device_outline(const zeltra_path_t* path, const zeltra_matrix_t& matrix)
{
    Outline o;
    const zeltra_path_element_t* elements = zeltra_path_get_elements(path);
    const zeltra_point_t* points = zeltra_path_get_points(path);
    size_t first = 0;
    int cursor = 0;
    bool closed = false;
    auto store = [&](unsigned char tag) {
        zeltra_point_t d;
        zeltra_matrix_map_point(&matrix, &points[cursor++], &d);
        o.point(static_cast<long>(d.x * 64.0), static_cast<long>(d.y * 64.0), tag);
    };
    auto end_contour = [&]() {
        o.end();
        o.open.back() = closed ? 0 : 1;
    };
    for (int i = 0; i < zeltra_path_get_element_count(path); ++i) {
        switch (elements[i]) {
        case zeltra_path_element_move_to:
            if (!o.points.empty())
                end_contour();
            first = o.points.size();
            closed = false;
            store(SW_FT_CURVE_TAG_ON);
            break;
        case zeltra_path_element_line_to:
            store(SW_FT_CURVE_TAG_ON);
            break;
        case zeltra_path_element_cubic_to:
            store(SW_FT_CURVE_TAG_CUBIC);
            store(SW_FT_CURVE_TAG_CUBIC);
            store(SW_FT_CURVE_TAG_ON);
            break;
        default: // close
            cursor++;
            o.point(o.points[first].x, o.points[first].y);
            closed = true;
            break;
        }
    }
    if (!o.points.empty())
        end_contour();
    return o;
}

// A stroke outline exported by a stroker with the given settings.
struct Exported {
    Outline storage;
    SW_FT_Outline* outline = nullptr;
    SW_FT_UInt point_count = 0;
};

void export_stroke(const SW_FT_Outline* source, SW_FT_Fixed radius, SW_FT_Stroker_LineCap cap,
                   SW_FT_Stroker_LineJoin join, SW_FT_Fixed miter, Exported& out)
{
    SW_FT_Stroker* stroker = nullptr;
    SW_FT_Stroker_New(&stroker);
    ASSERT_NE(stroker, nullptr);
    SW_FT_Stroker_Set(stroker, radius, cap, join, miter);
    ASSERT_EQ(SW_FT_Stroker_ParseOutline(stroker, source), 0);
    SW_FT_UInt points = 0, contours = 0;
    SW_FT_Stroker_GetCounts(stroker, &points, &contours);
    out.outline = out.storage.room(std::max(points, contours) + 1);
    SW_FT_Stroker_Export(stroker, out.outline);
    SW_FT_Stroker_Done(stroker);
    out.point_count = points;
}

// The spans of the same stroke made by hand: conversion, stroker, export
// and a non-zero render.
std::vector<Span> reference_spans(const zeltra_path_t* path, SW_FT_Fixed radius,
                                  SW_FT_Stroker_LineCap cap = SW_FT_STROKER_LINECAP_BUTT,
                                  SW_FT_Stroker_LineJoin join = SW_FT_STROKER_LINEJOIN_MITER_FIXED,
                                  SW_FT_Fixed miter = 0x40000, const zeltra_matrix_t& matrix = identity,
                                  const zeltra_rect_t* clip = nullptr)
{
    Outline source = device_outline(path, matrix);
    Exported e;
    export_stroke(source.get(), radius, cap, join, miter, e);
    Capture c;
    SW_FT_BBox box;
    if (clip)
        box = zt::bbox(long(clip->x), long(clip->y), long(clip->x + clip->w), long(clip->y + clip->h));
    zt::render(e.outline, c, 3, clip ? &box : nullptr);
    return c.spans;
}

// Coverage of the pixels [x0, x0 + w) x [y0, y0 + h) from a span list.
struct Coverage {
    int x0, y0, w, h;
    std::vector<uint8_t> c;
    Coverage(const std::vector<Span>& spans, int x0_, int y0_, int w_, int h_)
        : x0(x0_), y0(y0_), w(w_), h(h_), c(size_t(w_) * h_, 0)
    {
        for (const Span& s : spans)
            for (int x = s.x; x < s.x + s.len; ++x)
                if (x >= x0 && x < x0 + w && s.y >= y0 && s.y < y0 + h)
                    c[size_t(s.y - y0) * w + (x - x0)] = uint8_t(s.coverage);
    }
    int at(int x, int y) const { return c[size_t(y - y0) * w + (x - x0)]; }
    // The same region with the given device rectangles (whole pixels) at full
    // coverage, all else empty.
    static Coverage of_rects(const std::vector<std::array<int, 4>>& rects, int x0, int y0, int w, int h)
    {
        Coverage out({}, x0, y0, w, h);
        for (const auto& r : rects)
            for (int y = r[1]; y < r[1] + r[3]; ++y)
                for (int x = r[0]; x < r[0] + r[2]; ++x)
                    out.c[size_t(y - y0) * w + (x - x0)] = 255;
        return out;
    }
    bool operator==(const Coverage& o) const { return c == o.c; }
};

std::ostream& operator<<(std::ostream& os, const Coverage& m)
{
    if (m.w > 100 || m.h > 100) {
        size_t covered = 0;
        for (uint8_t v : m.c)
            covered += v != 0;
        return os << covered << " pixels covered";
    }
    for (int y = 0; y < m.h; ++y) {
        for (int x = 0; x < m.w; ++x) {
            int v = m.c[size_t(y) * m.w + x];
            os << (v == 0 ? '.' : v == 255 ? '#' : '+');
        }
        os << '\n';
    }
    return os;
}

// A polyline turning by 90 degrees, by 160 (beyond a miter limit of 4), by
// 82 and by 7 degrees.
void add_zigzag(Path& p, double x, double y)
{
    p.move(x, y).line(x + 30, y).line(x + 30, y + 30).line(x + 40, y + 2).line(x + 80, y + 10).line(x + 110, y + 20);
}

} // namespace

// ---------------------------------------------------------------------------
// Stroker settings
// ---------------------------------------------------------------------------

TEST(StrokeRoute, PenRadiusFollowsTheMatrix)
{
    zeltra_matrix_t rotate30;
    zeltra_matrix_init_rotate(&rotate30, 3.14159265358979323846 / 6);
    const struct {
        const char* what;
        zeltra_matrix_t matrix;
        double width;
        SW_FT_Fixed radius;
    } cases[] = {
        {"identity, width 2", identity, 2, 64},
        {"identity, width 3", identity, 3, 96},
        {"scale 2, width 1", {2, 0, 0, 2, 0, 0}, 1, 64},
        {"scale (3, 1), width 1", {3, 0, 0, 1, 0, 0}, 1, 71},
        {"translation (100, 50), width 1", {1, 0, 0, 1, 100, 50}, 1, 31},
        {"rotation 30 degrees, width 10", rotate30, 10, 320},
        {"y flattened, width 10", {1, 0, 0, 0, 0, 0}, 10, 226},
    };
    for (const auto& c : cases) {
        Path p;
        add_zigzag(p, 5, 5);
        std::vector<Span> spans = stroke_spans(p.p, pen(c.width), c.matrix);
        ASSERT_FALSE(spans.empty()) << c.what;
        EXPECT_EQ(spans, reference_spans(p.p, c.radius, 0, 3, 0x40000, c.matrix)) << c.what;
        // One 26.6 unit more or less is a different stroke.
        EXPECT_NE(spans, reference_spans(p.p, c.radius - 1, 0, 3, 0x40000, c.matrix)) << c.what;
        EXPECT_NE(spans, reference_spans(p.p, c.radius + 1, 0, 3, 0x40000, c.matrix)) << c.what;
    }
}

TEST(StrokeRoute, MiterLimitInSixteenSixteen)
{
    // Corners in exact 26.6 steps from (6400, 0) after a horizontal run:
    // one where the miter decision flips between 98304 and 98303 (a miter
    // ratio of just 1.5), and a near U-turn whose miter is 29335 times the
    // radius long.
    struct Corner {
        double dx, dy;
    };
    const Corner at_one_and_a_half = {-212 / 64.0, 1896 / 64.0};
    const Corner at_the_top = {-15584 / 64.0, 1 / 64.0};
    const struct {
        const char* what;
        double limit;
        SW_FT_Fixed expected, neighbour;
        Corner corner;
    } cases[] = {
        {"4", 4.0, 0x40000, 0x10000, at_one_and_a_half},
        {"1.5", 1.5, 98304, 98303, at_one_and_a_half},
        {"0.5, raised to 1", 0.5, 0x10000, 98304, at_one_and_a_half},
        {"NaN, as 1", kNaN, 0x10000, 98304, at_one_and_a_half},
        {"minus infinity, as 1", -kInf, 0x10000, 98304, at_one_and_a_half},
        {"1e30, saturated", 1e30, 0x7FFFFFFF, 0x40000000, at_the_top},
        {"infinity, saturated", kInf, 0x7FFFFFFF, 0x40000000, at_the_top},
    };
    const zeltra_rect_t clip = {0, 0, 32000, 40};
    for (const auto& c : cases) {
        Path p;
        p.move(10, 10).line(110, 10).line(110 + c.corner.dx, 10 + c.corner.dy);
        std::vector<Span> spans = stroke_spans(p.p, pen(2, zeltra_line_cap_butt, zeltra_line_join_miter, c.limit),
                                               identity, &clip);
        EXPECT_EQ(spans, reference_spans(p.p, 64, 0, 3, c.expected, identity, &clip)) << c.what;
        EXPECT_NE(spans, reference_spans(p.p, 64, 0, 3, c.neighbour, identity, &clip)) << c.what;
    }

    // A miter lies at most radius times the limit from its corner; on a pen
    // 100000 pixels wide the limit is held to 2^30 / radius (2^46 / radius
    // in 16.16), so the near U-turn is bevelled and every target computes
    // the same outline instead of wrapping or clamping a far tip.
    Path p;
    p.move(500, 500).line(1500, 500).line(1500 + at_the_top.dx, 500 + at_the_top.dy).line(700, 900);
    const zeltra_rect_t area = {0, 0, 2000, 2000};
    const SW_FT_Fixed radius = 3200000;
    std::vector<Span> spans =
        stroke_spans(p.p, pen(1e5, zeltra_line_cap_butt, zeltra_line_join_miter, 1e30), identity, &area);
    EXPECT_EQ(spans, reference_spans(p.p, radius, 0, 3, SW_FT_Fixed((int64_t(1) << 46) / radius), identity, &area));
    EXPECT_EQ(zt::spans_hash(spans), "5937651df04bcd860d9bc0516c9de54c8118fc04d06678f0d8a02eb66c3d1267");
}

TEST(StrokeRoute, CapAndJoinTables)
{
    const struct {
        zeltra_line_cap_t cap;
        SW_FT_Stroker_LineCap expected;
    } caps[] = {{zeltra_line_cap_butt, SW_FT_STROKER_LINECAP_BUTT},
                {zeltra_line_cap_round, SW_FT_STROKER_LINECAP_ROUND},
                {zeltra_line_cap_square, SW_FT_STROKER_LINECAP_SQUARE},
                {3, SW_FT_STROKER_LINECAP_BUTT},
                {-1, SW_FT_STROKER_LINECAP_BUTT},
                {0x7FFFFFFF, SW_FT_STROKER_LINECAP_BUTT}};
    const struct {
        zeltra_line_join_t join;
        SW_FT_Stroker_LineJoin expected;
    } joins[] = {{zeltra_line_join_miter, SW_FT_STROKER_LINEJOIN_MITER_FIXED},
                 {zeltra_line_join_round, SW_FT_STROKER_LINEJOIN_ROUND},
                 {zeltra_line_join_bevel, SW_FT_STROKER_LINEJOIN_BEVEL},
                 {3, SW_FT_STROKER_LINEJOIN_MITER_FIXED},
                 {-2, SW_FT_STROKER_LINEJOIN_MITER_FIXED},
                 {INT32_MIN, SW_FT_STROKER_LINEJOIN_MITER_FIXED}};
    Path p;
    add_zigzag(p, 10, 10);
    for (const auto& c : caps) {
        std::vector<Span> spans = stroke_spans(p.p, pen(8, c.cap, zeltra_line_join_round));
        for (SW_FT_Stroker_LineCap other = 0; other <= 2; ++other) {
            if (other == c.expected)
                EXPECT_EQ(spans, reference_spans(p.p, 256, other, SW_FT_STROKER_LINEJOIN_ROUND)) << c.cap;
            else
                EXPECT_NE(spans, reference_spans(p.p, 256, other, SW_FT_STROKER_LINEJOIN_ROUND)) << c.cap;
        }
    }
    // The zigzag's sharp turn is beyond the miter limit: the miter-variable
    // join would clip it where the fixed one bevels.
    for (const auto& c : joins) {
        std::vector<Span> spans = stroke_spans(p.p, pen(8, zeltra_line_cap_round, c.join));
        for (SW_FT_Stroker_LineJoin other = 0; other <= 3; ++other) {
            if (other == c.expected)
                EXPECT_EQ(spans, reference_spans(p.p, 256, SW_FT_STROKER_LINECAP_ROUND, other)) << c.join;
            else
                EXPECT_NE(spans, reference_spans(p.p, 256, SW_FT_STROKER_LINECAP_ROUND, other)) << c.join;
        }
    }
}

// ---------------------------------------------------------------------------
// Shapes
// ---------------------------------------------------------------------------

TEST(StrokeRoute, HorizontalLineBox)
{
    Path p;
    p.move(10, 10).line(20, 10);
    Box box{};
    std::vector<Span> spans = stroke_spans(p.p, pen(2), identity, nullptr, &box);
    EXPECT_EQ(box, (Box{10, 9, 10, 2}));
    EXPECT_EQ(spans, (std::vector<Span>{{10, 9, 10, 255}, {10, 10, 10, 255}}));
}

TEST(StrokeRoute, ClosedRectangleHasMitredCornersAndNoCaps)
{
    // Width 4 around (10, 10)-(50, 50): exactly the frame between the
    // squares 8..52 and 12..48, whatever the caps, since nothing is open.
    Path p;
    zeltra_path_add_rect(p.p, 10, 10, 40, 40);
    const Coverage frame =
        Coverage::of_rects({{8, 8, 44, 4}, {8, 48, 44, 4}, {8, 12, 4, 36}, {48, 12, 4, 36}}, 0, 0, 60, 60);
    for (zeltra_line_cap_t cap : {zeltra_line_cap_butt, zeltra_line_cap_round, zeltra_line_cap_square}) {
        std::vector<Span> spans = stroke_spans(p.p, pen(4, cap));
        EXPECT_EQ(Coverage(spans, 0, 0, 60, 60), frame) << cap;
    }
}

TEST(StrokeRoute, DashedRectangleHasCapsAtEveryDashAndNoJoinAtTheClose)
{
    // Pattern 20 on, 10 off around a square of side 40 from (10, 10):
    // dashes 0-20, 30-50 (round the top-right corner), 60-80 (ending on
    // the bottom-right corner), 90-110, 120-140 and 150-160, which ends on
    // the start point without joining the first dash.
    const double pattern[] = {20, 10};
    zeltra_dash_t* dash = zeltra_dash_create(0, pattern, 2);
    Path p;
    zeltra_path_add_rect(p.p, 10, 10, 40, 40);

    const struct {
        zeltra_line_cap_t cap;
        std::vector<std::array<int, 4>> dashes; // x, y, w, h
    } cases[] = {
        {zeltra_line_cap_butt,
         {{10, 8, 20, 4}, {40, 8, 12, 4}, {48, 12, 4, 8}, {48, 30, 4, 20}, {20, 48, 20, 4}, {8, 30, 4, 20},
          {8, 10, 4, 10}}},
        // Square caps push every end out by the radius; the two at the start
        // point now meet in the corner.
        {zeltra_line_cap_square,
         {{8, 8, 24, 4}, {38, 8, 14, 4}, {48, 12, 4, 10}, {48, 28, 4, 24}, {18, 48, 24, 4}, {8, 28, 4, 24},
          {8, 8, 4, 14}}},
    };
    for (const auto& c : cases) {
        Coverage got(stroke_spans(p.p, pen(4, c.cap, zeltra_line_join_miter, 4, dash)), 0, 0, 60, 60);
        EXPECT_EQ(got, Coverage::of_rects(c.dashes, 0, 0, 60, 60)) << c.cap;
        if (c.cap == zeltra_line_cap_butt)
            EXPECT_EQ(got.at(9, 9), 0); // the corner where the path closes
    }
    zeltra_dash_destroy(dash);
}

TEST(StrokeRoute, DashesAreCutInUserSpace)
{
    // Under a scale of 2 the pattern doubles with the pen.
    const double user[] = {10, 10}, device[] = {20, 20};
    zeltra_dash_t* small = zeltra_dash_create(5, user, 2);
    zeltra_dash_t* large = zeltra_dash_create(10, device, 2);
    Path scaled, plain;
    scaled.move(0, 5).line(60, 5).line(60, 20);
    plain.move(0, 10).line(120, 10).line(120, 40);
    const zeltra_matrix_t scale2 = {2, 0, 0, 2, 0, 0};
    std::vector<Span> spans = stroke_spans(scaled.p, pen(2, zeltra_line_cap_round, zeltra_line_join_miter, 4, small),
                                           scale2);
    ASSERT_FALSE(spans.empty());
    EXPECT_EQ(spans, stroke_spans(plain.p, pen(4, zeltra_line_cap_round, zeltra_line_join_miter, 4, large)));
    zeltra_dash_destroy(small);
    zeltra_dash_destroy(large);
}

// Dashes whose stroke cannot reach the clip box are not stroked; what is
// drawn, and the box, are exactly those of stroking every dash.  The
// reference strokes the dasher's whole output solid.
TEST(StrokeRoute, DashesBesideTheClipLeaveEveryPixelAsItWas)
{
    struct Case {
        const char* what;
        void (*build)(zeltra_path_t*);
        std::vector<double> pattern;
        double offset;
    };
    const Case cases[] = {
        {"zigzag across the clip edge", [](zeltra_path_t* p) {
             zeltra_path_move_to(p, -40, 30);
             for (int i = 0; i < 30; ++i)
                 zeltra_path_line_to(p, -40 + 9 * i, i % 2 ? 5 : 70);
         }, {3, 2}, 0.5},
        {"sharp turns just outside", [](zeltra_path_t* p) {
             zeltra_path_move_to(p, -12, 10);
             zeltra_path_line_to(p, -3, 40);
             zeltra_path_line_to(p, -12, 70);
             zeltra_path_line_to(p, -3.5, 100);
         }, {7, 1}, 0},
        {"circle round the clip", [](zeltra_path_t* p) { zeltra_path_add_circle(p, 30, 30, 90); }, {2, 3, 1}, -1.5},
        {"line 2e7 long through it", [](zeltra_path_t* p) {
             zeltra_path_move_to(p, -1e7, 20);
             zeltra_path_line_to(p, 1e7, 40);
         }, {4000, 3000}, 1234},
        {"points clamped to the outline range", [](zeltra_path_t* p) {
             zeltra_path_move_to(p, 1e12, 30);
             zeltra_path_line_to(p, 20, 30);
             zeltra_path_line_to(p, 20, -1e12);
         }, {1e9, 1e9}, 12},
        {"everything left of it", [](zeltra_path_t* p) { zeltra_path_add_circle(p, -300, 40, 200); }, {5, 5}, 0},
        {"a polyline above it", [](zeltra_path_t* p) {
             zeltra_path_move_to(p, -100, -60);
             zeltra_path_line_to(p, 200, -40);
             zeltra_path_line_to(p, 50, -90);
         }, {2, 1}, 0},
        {"round rectangle 1e12", [](zeltra_path_t* p) {
             zeltra_path_add_round_rect(p, 1e12, 1e12, 1e12, 1e12, 1e12, 1e12);
         }, {1, 1}, 0},
        {"a NaN point beside it", [](zeltra_path_t* p) {
             zeltra_path_move_to(p, 10, 10);
             zeltra_path_line_to(p, 50, 10);
             zeltra_path_move_to(p, -500, 10);
             zeltra_path_line_to(p, kNaN, 20);
         }, {4, 4}, 0},
        {"long segments beyond two sides, and in and out", [](zeltra_path_t* p) {
             zeltra_path_move_to(p, -9000, 10);
             zeltra_path_line_to(p, -150, 30); // a long dash may reach on into the clip
             zeltra_path_line_to(p, 20, 30);
             zeltra_path_line_to(p, -7000.5, -3000);
             zeltra_path_line_to(p, 20, -900);
             zeltra_path_line_to(p, 9000, -140);
             zeltra_path_line_to(p, 30, 40);
             zeltra_path_line_to(p, -6000, 45);
         }, {3, 2.5, 400, 0.25}, 0.7},
        // Patterns too fine to dash: the flattened copy is stroked solid,
        // and of it only the pieces that can reach the clip.
        {"too fine: circles through it and round it", [](zeltra_path_t* p) {
             zeltra_path_add_circle(p, -40, 30, 75);
             zeltra_path_add_circle(p, 30, 30, 300);
         }, {1e-4, 1e-4}, 0},
        {"too fine: zigzag across the clip edge", [](zeltra_path_t* p) {
             zeltra_path_move_to(p, -300, 30);
             for (int i = 0; i < 80; ++i)
                 zeltra_path_line_to(p, -300 + 9 * i, i % 2 ? -200 : 70);
         }, {1e-4, 1e-4}, 0},
        {"too fine: sharp turns just outside", [](zeltra_path_t* p) {
             zeltra_path_line_to(p, -12, 10); // from (0, 0), without a move
             zeltra_path_line_to(p, -3, 40);
             zeltra_path_line_to(p, -12, 70);
             zeltra_path_line_to(p, -3.5, 1e6);
             zeltra_path_line_to(p, -1e6, 1e6); // two segments left out
             zeltra_path_line_to(p, -1e6, 0);
             zeltra_path_line_to(p, -3, 20);
         }, {1e-4, 1e-4}, 0},
    };
    const zeltra_matrix_t matrices[] = {{0.8, 0.6, -0.6, 0.8, 20, -10}, {3, 0, 1, 0.5, -100, 7}};
    const zeltra_rect_t clip = {0, 0, 64, 64};
    for (const Case& c : cases) {
        Path path;
        c.build(path.p);
        zeltra_dash_t* dash = zeltra_dash_create(c.offset, c.pattern.data(), int(c.pattern.size()));
        ASSERT_NE(dash, nullptr);
        zeltra_path_t* dashed = zeltra_dash_path(dash, path.p);
        // Without a clip the span range is the box; renders of long lines
        // across it are slow, so it comes once.
        const struct {
            const zeltra_matrix_t& m;
            const zeltra_rect_t* box;
        } views[] = {{identity, nullptr}, {identity, &clip}, {matrices[0], &clip}, {matrices[1], &clip}};
        for (const auto& [m, box] : views)
            for (zeltra_line_cap_t cap : {zeltra_line_cap_butt, zeltra_line_cap_square, zeltra_line_cap_round})
                for (zeltra_line_join_t join : {zeltra_line_join_miter, zeltra_line_join_round}) {
                    SCOPED_TRACE(::testing::Message() << c.what << ", matrix " << m.m00 << ", clip " << !!box
                                                      << ", cap " << cap << ", join " << join);
                    // A miter limit of 30 lets the tips reach far.
                    zeltra_stroke_data_t culled = pen(6, cap, join, 30, dash), whole = pen(6, cap, join, 30);
                    zeltra_rle_t* a = zeltra_rle_create();
                    zeltra_rle_t* b = zeltra_rle_create();
                    a->bbox = b->bbox = {7, 7, 7, 7}; // replaced by every render
                    zeltra_rle_rasterize(a, path.p, &m, box, &culled, zeltra_fill_rule_non_zero);
                    zeltra_rle_rasterize(b, dashed, &m, box, &whole, zeltra_fill_rule_non_zero);
                    // A row may end in a span of no pixels where the
                    // outline's box ends, which comes and goes with the
                    // extent of the outline: those draw nothing.
                    auto drawn = [](std::vector<Span> v) {
                        v.erase(std::remove_if(v.begin(), v.end(), [](const Span& s) { return s.len == 0; }), v.end());
                        return v;
                    };
                    const std::vector<Span> spans = zt::rle_spans(a);
                    EXPECT_EQ(drawn(spans), drawn(zt::rle_spans(b)));
                    // The box of what was drawn.  Where nothing is, the
                    // whole pattern's render may have ended before the
                    // rasterizer (an outline the stroker made empty): then
                    // the box it did not replace may read (0, 0, 0, 0).
                    Box expected = zt::rle_box(b);
                    if (expected == Box{7, 7, 7, 7} && spans.empty() && zt::rle_box(a) == Box{0, 0, 0, 0})
                        expected = Box{0, 0, 0, 0};
                    EXPECT_EQ(zt::rle_box(a), expected);
                    zeltra_rle_destroy(a);
                    zeltra_rle_destroy(b);
                }
        zeltra_path_destroy(dashed);
        zeltra_dash_destroy(dash);
    }
}

// The dashes handed to the stroker are those that can reach the surface,
// however many the pattern cuts the path into; a pattern too fine to dash
// strokes the flattened copy solid, and of it only the pieces that can.
TEST(StrokeCanvas, OnlyDashesThatCanReachTheSurfaceAreStroked)
{
    zeltra_surface_t* surface = zeltra_surface_create(64, 48);
    const struct {
        const char* what;
        double pattern[2];
        void (*build)(zeltra_t*);
        int contours, points; // at most, handed to the stroker
    } cases[] = {
        // 500000 dashes; 32 on the surface and one pen's reach beyond.
        {"line 1e6 long", {1, 1}, [](zeltra_t* c) { zeltra_move_to(c, -5e5, 20), zeltra_line_to(c, 5e5, 20); }, 40, 80},
        // 157000 dashes round the surface, none of them on it.
        {"circle round the surface", {1, 1}, [](zeltra_t* c) { zeltra_circle(c, 32, 24, 5e4); }, 0, 0},
        {"too fine: circle round the surface", {1e-4, 1e-4}, [](zeltra_t* c) { zeltra_circle(c, 32, 24, 5e4); }, 0, 0},
        // 2000 segments, three of them near the surface.
        {"too fine: zigzag through it", {1e-4, 1e-4}, [](zeltra_t* c) {
             zeltra_move_to(c, -1e5, 10);
             for (int i = 1; i <= 2000; ++i)
                 zeltra_line_to(c, -1e5 + 100 * i, i % 2 ? 30 : 10);
         }, 1, 8},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        zeltra_t* canvas = zeltra_create(surface);
        zeltra_set_line_width(canvas, 2);
        zeltra_set_dash(canvas, 0, c.pattern, 2);
        c.build(canvas);
        zeltra_stroke(canvas);
        ASSERT_NE(canvas->raster_scratch, nullptr);
        EXPECT_LE(canvas->raster_scratch->dashed.contours, c.contours);
        EXPECT_LE(canvas->raster_scratch->source.outline.point_count, c.points);
        zeltra_destroy(canvas);
    }
    zeltra_surface_destroy(surface);
}

// Every cap with every join on a polyline with sharp and shallow turns and
// a curve, drawn on a canvas: rows by cap, columns by join.  The picture is
// written to the test output folder.
TEST(StrokeCanvas, CapsAndJoinsPicture)
{
    const int cell_w = 200, cell_h = 150;
    zeltra_surface_t* surface = zeltra_surface_create(3 * cell_w, 3 * cell_h);
    zeltra_t* z = zeltra_create(surface);
    zeltra_set_source_rgb(z, 1, 1, 1);
    zeltra_paint(z);
    zeltra_set_source_rgb(z, 0.1, 0.1, 0.3);
    zeltra_set_line_width(z, 14);
    const zeltra_line_cap_t caps[] = {zeltra_line_cap_butt, zeltra_line_cap_round, zeltra_line_cap_square};
    const zeltra_line_join_t joins[] = {zeltra_line_join_miter, zeltra_line_join_round, zeltra_line_join_bevel};
    for (int row = 0; row < 3; ++row) {
        for (int col = 0; col < 3; ++col) {
            const double x = col * cell_w + 20, y = row * cell_h + 25;
            // Turns of 163 degrees (beyond the miter limit of 4), 115
            // (mitred), 23 and a curve.
            zeltra_set_line_cap(z, caps[row]);
            zeltra_set_line_join(z, joins[col]);
            zeltra_move_to(z, x, y + 90);
            zeltra_line_to(z, x + 18, y);
            zeltra_line_to(z, x + 36, y + 90);
            zeltra_line_to(z, x + 90, y + 50);
            zeltra_line_to(z, x + 140, y + 38);
            zeltra_cubic_to(z, x + 165, y + 32, x + 175, y + 5, x + 150, y);
            zeltra_stroke(z);
        }
    }
    zeltra_surface_write_to_png(surface, zt::out_path("stroke-caps-joins.png").c_str());
    EXPECT_EQ(zt::surface_hash(surface), "32b60a60f2d183e503eab339877ffacbb1a67bc00759418021a8c12ff17fb772");
    zeltra_destroy(z);
    zeltra_surface_destroy(surface);
}

TEST(StrokeCanvas, ExtentsAreNotCutToTheSurfaceOrTheClip)
{
    zeltra_surface_t* surface = zeltra_surface_create(30, 30);
    zeltra_t* z = zeltra_create(surface);
    zeltra_set_line_width(z, 2);
    zeltra_move_to(z, 10, 10);
    zeltra_line_to(z, 20, 10);
    zeltra_rect_t r;
    zeltra_stroke_extents(z, &r);
    EXPECT_EQ((std::array<double, 4>{r.x, r.y, r.w, r.h}), (std::array<double, 4>{10, 9, 10, 2}));

    // Past the surface's edge and outside the clip region: the whole stroke.
    zeltra_save(z);
    zeltra_new_path(z);
    zeltra_rect(z, 0, 0, 5, 5);
    zeltra_clip(z);
    zeltra_move_to(z, 10, 10);
    zeltra_line_to(z, 100, 10);
    zeltra_stroke_extents(z, &r);
    EXPECT_EQ((std::array<double, 4>{r.x, r.y, r.w, r.h}), (std::array<double, 4>{10, 9, 90, 2}));
    zeltra_scale(z, 2, 2); // the path is mapped when it is stroked; the pen doubles too
    zeltra_stroke_extents(z, &r);
    EXPECT_EQ((std::array<double, 4>{r.x, r.y, r.w, r.h}), (std::array<double, 4>{20, 18, 180, 4}));
    zeltra_restore(z);

    // Nothing to stroke.
    zeltra_new_path(z);
    zeltra_stroke_extents(z, &r);
    EXPECT_EQ((std::array<double, 4>{r.x, r.y, r.w, r.h}), (std::array<double, 4>{0, 0, 0, 0}));
    zeltra_destroy(z);
    zeltra_surface_destroy(surface);
}

TEST(StrokeCanvas, StrokePreserveKeepsThePath)
{
    // Both draw the same pixels through the clip region; only one keeps
    // the path.
    std::string hashes[2];
    for (int preserve = 0; preserve < 2; ++preserve) {
        zeltra_surface_t* surface = zeltra_surface_create(40, 40);
        zeltra_t* z = zeltra_create(surface);
        zeltra_rect(z, 0, 0, 40, 20);
        zeltra_clip(z);
        zeltra_set_line_width(z, 3);
        zeltra_set_line_cap(z, zeltra_line_cap_round);
        zeltra_move_to(z, 5, 5);
        zeltra_line_to(z, 35, 35);
        if (preserve)
            zeltra_stroke_preserve(z);
        else
            zeltra_stroke(z);
        EXPECT_EQ(zeltra_path_get_element_count(zeltra_get_path(z)), preserve ? 2 : 0);
        EXPECT_EQ(zt::pixel(surface, 10, 10), 0xFF000000u);
        EXPECT_EQ(zt::pixel(surface, 30, 30), 0u); // outside the clip
        hashes[preserve] = zt::surface_hash(surface);
        zeltra_destroy(z);
        zeltra_surface_destroy(surface);
    }
    EXPECT_EQ(hashes[0], hashes[1]);
}

TEST(StrokeCanvas, EarlierStrokesLeaveNoTraceInLaterOnes)
{
    // A canvas keeps its stroker and stroke storage from call to call: a
    // stroke drawn after others must match the same stroke on a new canvas.
    const double dashes[] = {7, 3};
    auto later = [&](zeltra_t* z) {
        zeltra_set_line_width(z, 3);
        zeltra_set_line_cap(z, zeltra_line_cap_butt);
        zeltra_set_line_join(z, zeltra_line_join_miter);
        zeltra_set_dash(z, 0.5, dashes, 2);
        zeltra_round_rect(z, 5.3, 6.7, 30, 22, 6, 6);
        zeltra_stroke(z);
        zeltra_set_dash(z, 0, nullptr, 0);
        zeltra_move_to(z, 8, 40);
        zeltra_line_to(z, 20, 32);
        zeltra_line_to(z, 33, 41);
        zeltra_stroke(z);
    };
    zeltra_surface_t* fresh_surface = zeltra_surface_create(48, 48);
    zeltra_t* fresh = zeltra_create(fresh_surface);
    later(fresh);
    const std::string expected = zt::surface_hash(fresh_surface);
    zeltra_destroy(fresh);
    zeltra_surface_destroy(fresh_surface);

    struct Earlier {
        const char* name;
        double width;
        zeltra_line_cap_t cap;
        zeltra_line_join_t join;
        bool dashed;
        int zigzags; // beyond 10000 the storage outgrows what a canvas keeps
    };
    const Earlier cases[] = {
        {"round, wide", 9, zeltra_line_cap_round, zeltra_line_join_round, false, 3},
        {"square, bevel, dashed", 2, zeltra_line_cap_square, zeltra_line_join_bevel, true, 12},
        {"huge", 5, zeltra_line_cap_round, zeltra_line_join_round, false, 20000},
        {"huge, dashed", 1, zeltra_line_cap_butt, zeltra_line_join_miter, true, 20000},
    };
    for (const Earlier& c : cases) {
        zeltra_surface_t* surface = zeltra_surface_create(48, 48);
        zeltra_t* z = zeltra_create(surface);
        zeltra_set_line_width(z, c.width);
        zeltra_set_line_cap(z, c.cap);
        zeltra_set_line_join(z, c.join);
        zeltra_set_dash(z, 1, c.dashed ? dashes : nullptr, c.dashed ? 2 : 0);
        zeltra_move_to(z, 2, 2);
        for (int i = 0; i < c.zigzags; ++i)
            zeltra_line_to(z, 2 + 40.0 * (i + 1) / c.zigzags, i % 2 ? 2 : 45);
        zeltra_cubic_to(z, 40, 10, 10, 40, 24, 24);
        zeltra_stroke(z);
        memset(zeltra_surface_get_data(surface), 0, size_t(zeltra_surface_get_stride(surface)) * 48);
        later(z);
        EXPECT_EQ(zt::surface_hash(surface), expected) << c.name;
        zeltra_destroy(z);
        zeltra_surface_destroy(surface);
    }
}

// ---------------------------------------------------------------------------
// Size
// ---------------------------------------------------------------------------

TEST(StrokeRoute, StrokesBeyond32767PointsRenderWhole)
{
    // A zigzag of 20000 segments, 0.5 pixel apart: its stroke has far more
    // points than a 16-bit count holds.  Away from the cuts, every piece of
    // 1000 segments stroked alone covers exactly what the whole stroke does.
    const int segments = 20000, piece = 1000;
    auto zigzag = [](Path& p, int from, int to) {
        for (int i = from; i <= to; ++i) {
            const double x = 10 + i * 0.5, y = 20 + (i % 2 ? 3 : 0);
            if (i == from)
                p.move(x, y);
            else
                p.line(x, y);
        }
    };
    Path whole;
    zigzag(whole, 0, segments);
    {
        Outline source = device_outline(whole.p, identity);
        Exported e;
        export_stroke(source.get(), 64, 0, 3, 0x40000, e);
        EXPECT_GT(e.point_count, 32767u * 2);
    }
    const int width = 10 + segments / 2 + 20;
    Coverage all(stroke_spans(whole.p, pen(2)), 0, 0, width, 40);
    for (int from = 0; from < segments; from += piece) {
        Path part;
        zigzag(part, from, from + piece);
        Coverage alone(stroke_spans(part.p, pen(2)), 0, 0, width, 40);
        const int x0 = 10 + from / 2 + 8, x1 = 10 + (from + piece) / 2 - 8;
        int covered = 0;
        for (int y = 0; y < 40; ++y)
            for (int x = x0; x < x1; ++x) {
                ASSERT_EQ(all.at(x, y), alone.at(x, y)) << "piece " << from << " at " << x << ", " << y;
                covered += all.at(x, y) != 0;
            }
        EXPECT_GT(covered, (x1 - x0) * 4) << "piece " << from;
    }
}

TEST(StrokeRoute, ManyDashesAndPatternsTooFineToDash)
{
    // 500 lines of 1000 pixels dashed 1 on, 1 off with width 1: 250000
    // dashes, each exactly one pixel.  All are stroked; the clip keeps the
    // rasterizer to the first and the last rows.
    const double unit[] = {1, 1};
    zeltra_dash_t* dash = zeltra_dash_create(0, unit, 2);
    Path lines;
    for (int k = 0; k < 500; ++k)
        lines.move(0, 2 * k + 0.5).line(1000, 2 * k + 0.5);
    for (int y0 : {0, 990}) {
        const zeltra_rect_t clip = {0, double(y0), 1000, 10};
        Coverage got(stroke_spans(lines.p, pen(1, zeltra_line_cap_butt, zeltra_line_join_miter, 4, dash), identity,
                                  &clip),
                     0, y0, 1000, 10);
        int covered = 0, wrong = 0;
        for (int y = y0; y < y0 + 10; ++y)
            for (int x = 0; x < 1000; ++x) {
                const int expected = (x % 2 == 0 && y % 2 == 0) ? 255 : 0;
                covered += got.at(x, y) != 0;
                wrong += got.at(x, y) != expected;
            }
        EXPECT_EQ(covered, 2500) << y0;
        EXPECT_EQ(wrong, 0) << y0;
    }
    zeltra_dash_destroy(dash);

    // A pattern that would cut a rectangle into millions of dashes strokes
    // it solid, as the open polyline that dashing makes of it.
    const double fine[] = {1e-5, 1e-5};
    zeltra_dash_t* too_fine = zeltra_dash_create(0, fine, 2);
    Path rect;
    zeltra_path_add_rect(rect.p, 10, 10, 40, 40);
    zeltra_path_t* flat = zeltra_path_clone_flat(rect.p);
    std::vector<Span> solid = stroke_spans(flat, pen(4));
    ASSERT_FALSE(solid.empty());
    EXPECT_EQ(stroke_spans(rect.p, pen(4, zeltra_line_cap_butt, zeltra_line_join_miter, 4, too_fine)), solid);
    zeltra_path_destroy(flat);
    zeltra_dash_destroy(too_fine);
}

// ---------------------------------------------------------------------------
// Inputs that draw nothing
// ---------------------------------------------------------------------------

TEST(StrokeRoute, UnusableWidthsAndMatricesDrawNothing)
{
    Path p;
    add_zigzag(p, 10, 10);
    const double huge = 1e300;
    const struct {
        const char* what;
        double width;
        zeltra_matrix_t matrix;
    } cases[] = {
        {"width NaN", kNaN, identity},
        {"width infinite", kInf, identity},
        {"width minus infinity", -kInf, identity},
        {"width 1e300", huge, identity},
        {"width negative", -2, identity},
        {"width 0", 0, identity},
        {"width below 1/64 pixel", 0.03, identity},
        {"radius one unit beyond 2^22 pixels", 2.0 * 4194304 + 2.0 / 64, identity},
        {"matrix NaN", 2, {kNaN, 0, 0, 1, 0, 0}},
        {"translation NaN", 2, {1, 0, 0, 1, kNaN, 0}},
        {"translation infinite", 2, {1, 0, 0, 1, kInf, 0}},
        {"scale infinite", 2, {kInf, 0, 0, kInf, 0, 0}},
        {"scale 1e300", 2, {huge, 0, 0, huge, 0, 0}},
        {"scale 1e200, squares overflow", 2, {1e200, 0, 0, 1e200, 0, 0}},
        {"scale 1e-300", 2, {1e-300, 0, 0, 1e-300, 0, 0}},
        {"singular matrix", 2, {0, 0, 0, 0, 0, 0}},
    };
    const zeltra_rect_t clip = {0, 0, 200, 200};
    for (const auto& c : cases) {
        for (zeltra_line_join_t join : {zeltra_line_join_miter, zeltra_line_join_round}) {
            Box box{1, 1, 1, 1};
            EXPECT_TRUE(stroke_spans(p.p, pen(c.width, zeltra_line_cap_round, join), c.matrix, nullptr, &box).empty())
                << c.what;
            EXPECT_EQ(box, (Box{0, 0, 0, 0})) << c.what;
            EXPECT_TRUE(stroke_spans(p.p, pen(c.width, zeltra_line_cap_square, join), c.matrix, &clip).empty())
                << c.what;
        }
    }

    // The widest pen still draws: a radius of 2^22 pixels covers the clip.
    for (zeltra_line_join_t join : {zeltra_line_join_miter, zeltra_line_join_round}) {
        Coverage widest(stroke_spans(p.p, pen(2.0 * 4194304, zeltra_line_cap_round, join), identity, &clip), 0, 0,
                        200, 200);
        EXPECT_EQ(widest, Coverage::of_rects({{0, 0, 200, 200}}, 0, 0, 200, 200)) << join;
    }
}

TEST(StrokeRoute, UnusablePathPointsDrawNothingVisible)
{
    // Points far outside the outline range are clamped there.
    const zeltra_rect_t clip = {0, 0, 100, 100};
    for (double far : {1e12, -1e300}) {
        Path p;
        p.move(far, far).line(far, 10).line(-far, 10);
        Coverage got(stroke_spans(p.p, pen(4, zeltra_line_cap_square), identity, &clip), 0, 0, 100, 100);
        // Only the horizontal run at y = 10 crosses the clip.
        EXPECT_EQ(got, Coverage::of_rects({{0, 8, 100, 4}}, 0, 0, 100, 100)) << far;
    }
    // A NaN point empties the outline, and so does an infinite one, which
    // the matrix turns into NaN (0 times infinity).
    for (double bad : {kNaN, kInf}) {
        Path p;
        p.move(10, 10).line(50, 10).line(bad, 20);
        Box box{};
        EXPECT_TRUE(stroke_spans(p.p, pen(4), identity, nullptr, &box).empty()) << bad;
        EXPECT_EQ(box, (Box{0, 0, 0, 0})) << bad;
    }
}

// ---------------------------------------------------------------------------
// Out of memory
//
// On glibc the test program can stand in for calloc and realloc (the
// library's calls resolve to the program's definitions first) and make
// chosen ones fail.  The sanitizer runtimes (address and thread) own the
// allocator in their builds, and Windows has no such interposition, so the
// tests are skipped there.
// ---------------------------------------------------------------------------

#if defined(__has_feature)
#if __has_feature(address_sanitizer) || __has_feature(thread_sanitizer)
#define ZELTRA_TEST_ASAN 1
#endif
#endif
#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
#define ZELTRA_TEST_ASAN 1
#endif

#if defined(__linux__) && defined(__GLIBC__) && !defined(ZELTRA_TEST_ASAN)
#define ZELTRA_TEST_ALLOC_FAILURES 1

extern "C" void* __libc_calloc(size_t count, size_t size);
extern "C" void* __libc_realloc(void* block, size_t size);

namespace {
size_t failing_calloc_size = 0; // callocs of exactly this many bytes fail; 0: none
long reallocs_before_failure = -1; // reallocs that still succeed; -1: all
long reallocs_refused = 0;
} // namespace

extern "C" void* calloc(size_t count, size_t size) noexcept
{
    if (failing_calloc_size != 0 && size != 0 && count == failing_calloc_size / size &&
        count * size == failing_calloc_size)
        return nullptr;
    return __libc_calloc(count, size);
}

extern "C" void* realloc(void* block, size_t size) noexcept
{
    if (reallocs_before_failure == 0) {
        ++reallocs_refused;
        return nullptr;
    }
    if (reallocs_before_failure > 0)
        --reallocs_before_failure;
    return __libc_realloc(block, size);
}
#endif

TEST(StrokeRouteMemory, NoStrokerDrawsNothing)
{
#ifndef ZELTRA_TEST_ALLOC_FAILURES
    GTEST_SKIP() << "allocation failures are injected on glibc without the sanitizer only";
#else
    static_assert(sizeof(SW_FT_Stroker) != sizeof(SW_FT_Outline) && sizeof(SW_FT_Stroker) != sizeof(zeltra_rle_t),
                  "the failing size must be the stroker's alone");
    Path p;
    add_zigzag(p, 10, 10);
    zeltra_rle_t* rle = zeltra_rle_create();
    const zeltra_stroke_data_t stroke = pen(4);
    failing_calloc_size = sizeof(SW_FT_Stroker);
    zeltra_rle_rasterize(rle, p.p, &identity, nullptr, &stroke, 0);
    failing_calloc_size = 0;
    EXPECT_EQ(rle->size, 0);
    EXPECT_EQ(zt::rle_box(rle), (Box{0, 0, 0, 0}));
    zeltra_rle_rasterize(rle, p.p, &identity, nullptr, &stroke, 0);
    EXPECT_EQ(zt::rle_spans(rle), stroke_spans(p.p, stroke));
    zeltra_rle_destroy(rle);
#endif
}

TEST(StrokeRouteMemory, FailedBorderGrowthDrawsNothing)
{
#ifndef ZELTRA_TEST_ALLOC_FAILURES
    GTEST_SKIP() << "allocation failures are injected on glibc without the sanitizer only";
#else
    // Forty short lines: border 0 grows several times while earlier lines
    // are already complete contours.  Whichever growth fails, the stroke
    // draws nothing rather than a part of itself.  The span list is made
    // large enough beforehand, so every realloc of the call is the
    // stroker's.
    Path p;
    for (int i = 0; i < 40; ++i)
        p.move(10 + 3 * i, 10).line(10 + 3 * i, 40);
    const zeltra_stroke_data_t stroke = pen(2);
    const std::vector<Span> whole = stroke_spans(p.p, stroke);
    ASSERT_FALSE(whole.empty());

    int failures = 0;
    for (long allowed = 0;; ++allowed) {
        zeltra_rle_t* rle = zeltra_rle_create();
        ASSERT_TRUE(zeltra_array_reserve(rle->spans, rle->capacity, 4096));
        reallocs_before_failure = allowed;
        reallocs_refused = 0;
        zeltra_rle_rasterize(rle, p.p, &identity, nullptr, &stroke, 0);
        const bool failed = reallocs_refused > 0;
        reallocs_before_failure = -1;
        if (!failed) { // every growth succeeded
            EXPECT_EQ(zt::rle_spans(rle), whole);
            zeltra_rle_destroy(rle);
            break;
        }
        ++failures;
        EXPECT_EQ(rle->size, 0) << allowed;
        EXPECT_EQ(zt::rle_box(rle), (Box{0, 0, 0, 0})) << allowed;
        zeltra_rle_destroy(rle);
    }
    EXPECT_GE(failures, 8); // points and tags: border 0 grew at least three times, border 1 once
#endif
}
