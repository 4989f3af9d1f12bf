// The anti-aliased rasterizer, driven through its function table with
// hand-built outlines.
#include "raster_helpers.h"

#include <gtest/gtest.h>

#include <limits.h>

using zt::Box;
using zt::Capture;
using zt::Outline;
using zt::rows_of;
using zt::Span;

namespace {


// A circle of four cubics, 26.6 units.
Outline& add_circle(Outline& o, double cx, double cy, double r)
{
    const double k = 0.5522847498307936 * r;
    auto p = [](double v) { return static_cast<long>(v * 64.0); };
    o.point(p(cx + r), p(cy));
    o.point(p(cx + r), p(cy + k), 2).point(p(cx + k), p(cy + r), 2).point(p(cx), p(cy + r));
    o.point(p(cx - k), p(cy + r), 2).point(p(cx - r), p(cy + k), 2).point(p(cx - r), p(cy));
    o.point(p(cx - r), p(cy - k), 2).point(p(cx - k), p(cy - r), 2).point(p(cx), p(cy - r));
    o.point(p(cx + k), p(cy - r), 2).point(p(cx + r), p(cy - k), 2).point(p(cx + r), p(cy));
    return o.end();
}

// A star polygon of `points` tips, every second vertex on the inner radius,
// visiting every `step`-th vertex.  The directions come from repeated
// rotation by literal constants, the same doubles on every target.
Outline& add_star(Outline& o, double cx, double cy, double r_out, double r_in, int points, int step, double c1,
                  double s1)
{
    const int n = points * 2;
    std::vector<double> cs(n), sn(n);
    double c = 1.0, s = 0.0;
    for (int i = 0; i < n; ++i) {
        cs[i] = c;
        sn[i] = s;
        double t = c * c1 - s * s1;
        s = s * c1 + c * s1;
        c = t;
    }
    for (int i = 0; i < n; ++i) {
        int j = (i * step) % n;
        double r = (j % 2) ? r_in : r_out;
        o.point(static_cast<long>((cx + r * cs[j]) * 64), static_cast<long>((cy + r * sn[j]) * 64));
    }
    return o.end();
}

} // namespace

TEST(Raster, ResultsAndCallbacksOfTheParameterChecks)
{
    Capture c;
    EXPECT_EQ(sw_ft_grays_raster.raster_render(nullptr, nullptr), -1);
    SW_FT_Raster_Params params{};
    params.flags = 3;
    params.bbox_func = Capture::on_box;
    params.user = &c;
    EXPECT_EQ(sw_ft_grays_raster.raster_render(nullptr, &params), -1); // null source

    Outline empty;
    EXPECT_EQ(zt::render(empty.get(), c), 0);

    Outline square;
    square.rect(0, 0, 640, 640);
    EXPECT_EQ(zt::render(square.get(), c, 0), -2);
    EXPECT_TRUE(c.boxes.empty());
    EXPECT_TRUE(c.spans.empty());

    for (int flags : {3, 7, 1}) {
        Capture ok;
        SW_FT_BBox wide = zt::bbox(-100, -100, 100, 100);
        EXPECT_EQ(zt::render(square.get(), ok, flags, flags & 4 ? &wide : nullptr), 1) << flags;
        EXPECT_EQ(ok.spans, rows_of(0, 10, 255, 0, 10)) << flags;
        ASSERT_EQ(ok.boxes.size(), 1u);
        EXPECT_EQ(ok.boxes[0], (Box{0, 0, 10, 10}));
    }
}

TEST(Raster, MalformedOutlinesAreRefusedWithoutCallbacks)
{
    // Contour ends must increase strictly, stay below point_count and end
    // at its last point; the arrays must be there.
    struct Case {
        std::vector<int> ends;
        int point_count;
    } cases[] = {{{2, 2}, 3}, {{3, 1}, 4}, {{1, 5}, 4}, {{1}, 4}, {{-1, 3}, 4}, {{3}, -4}};
    for (const Case& k : cases) {
        Outline o;
        o.rect(0, 0, 640, 640);
        o.ends = k.ends;
        o.open.assign(k.ends.size(), 0);
        SW_FT_Outline* rec = const_cast<SW_FT_Outline*>(o.get());
        rec->point_count = k.point_count;
        Capture c;
        EXPECT_EQ(zt::render(rec, c), -1) << k.ends.size() << " " << k.point_count;
        EXPECT_TRUE(c.boxes.empty());
        EXPECT_EQ(SW_FT_Outline_Check(rec), -1);
    }
    Outline o;
    o.rect(0, 0, 640, 640);
    SW_FT_Outline rec = *o.get();
    for (int which = 0; which < 3; ++which) {
        SW_FT_Outline broken = rec;
        if (which == 0)
            broken.points = nullptr;
        if (which == 1)
            broken.tags = nullptr;
        if (which == 2)
            broken.contour_ends = nullptr;
        Capture c;
        EXPECT_EQ(zt::render(&broken, c), -1) << which;
    }
}

TEST(Raster, NullCallbacks)
{
    Outline o;
    o.rect(0, 0, 640, 640);
    SW_FT_Raster_Params params{};
    params.source = o.get();
    params.flags = 3;
    Capture c;
    params.user = &c;
    params.span_func = Capture::on_spans; // no box callback: must not crash
    EXPECT_EQ(sw_ft_grays_raster.raster_render(nullptr, &params), 1);
    EXPECT_EQ(c.spans.size(), 10u);
    params.span_func = nullptr; // spans computed and dropped, box still reported
    params.bbox_func = Capture::on_box;
    EXPECT_EQ(sw_ft_grays_raster.raster_render(nullptr, &params), 1);
    EXPECT_EQ(c.spans.size(), 10u);
    ASSERT_EQ(c.boxes.size(), 1u);
    EXPECT_EQ(c.boxes[0], (Box{0, 0, 10, 10}));
}

TEST(Raster, FunctionTableHandles)
{
    SW_FT_Raster raster = nullptr;
    EXPECT_EQ(sw_ft_grays_raster.raster_new(&raster), 0);
    EXPECT_NE(raster, nullptr);
    sw_ft_grays_raster.raster_reset(raster, nullptr, 0);
    sw_ft_grays_raster.raster_done(raster);
}

TEST(Raster, SquaresAndFillRules)
{
    {
        Outline o;
        o.rect(32, 0, 640, 640); // left edge at x = 0.5
        Capture c;
        zt::render(o.get(), c);
        std::vector<Span> expected;
        for (int y = 0; y < 10; ++y) {
            expected.push_back({0, y, 1, 128});
            expected.push_back({1, y, 9, 255});
        }
        EXPECT_EQ(c.spans, expected);
        EXPECT_EQ(c.boxes[0], (Box{0, 0, 10, 10}));
    }
    // Nested squares drawn the same way round: winding 2 inside.
    for (int32_t flags : {0, SW_FT_OUTLINE_EVEN_ODD_FILL}) {
        Outline o;
        o.rect(0, 0, 640, 640).rect(128, 128, 512, 512);
        o.flags = flags;
        Capture c;
        zt::render(o.get(), c);
        std::vector<Span> expected;
        for (int y = 0; y < 10; ++y) {
            if (flags && y >= 2 && y < 8) {
                expected.push_back({0, y, 2, 255});
                expected.push_back({8, y, 2, 255});
            } else {
                expected.push_back({0, y, 10, 255});
            }
        }
        EXPECT_EQ(c.spans, expected) << flags;
    }
    // Winding 3 is full under both rules; opposite windings cancel.
    for (int32_t flags : {0, SW_FT_OUTLINE_EVEN_ODD_FILL}) {
        Outline three;
        three.rect(0, 0, 640, 640).rect(0, 0, 640, 640).rect(0, 0, 640, 640);
        three.flags = flags;
        Capture c;
        zt::render(three.get(), c);
        EXPECT_EQ(c.spans, rows_of(0, 10, 255, 0, 10)) << flags;

        Outline hole;
        hole.rect(0, 0, 640, 640).rect_ccw(128, 0, 640, 640);
        hole.flags = flags;
        Capture h;
        zt::render(hole.get(), h);
        EXPECT_EQ(h.spans, rows_of(0, 2, 255, 0, 10)) << flags;
    }
}

TEST(Raster, ClipBox)
{
    Outline o;
    o.rect(0, 0, 640, 640);
    {
        Capture c;
        SW_FT_BBox clip = zt::bbox(0, 0, 5, 5);
        EXPECT_EQ(zt::render(o.get(), c, 3, &clip), 1);
        EXPECT_EQ(c.spans, rows_of(0, 5, 255, 0, 5));
        EXPECT_EQ(c.boxes[0], (Box{0, 0, 5, 5}));
    }
    {
        // Entirely outside: the empty box, once.
        Capture c;
        SW_FT_BBox clip = zt::bbox(20, 20, 30, 30);
        EXPECT_EQ(zt::render(o.get(), c, 3, &clip), 1);
        EXPECT_TRUE(c.spans.empty());
        ASSERT_EQ(c.boxes.size(), 1u);
        EXPECT_EQ(c.boxes[0], (Box{0, 0, 0, 0}));
    }
    {
        // Cut by the left edge: the cover of the columns left of the clip
        // still fills from its first column.
        Capture c;
        SW_FT_BBox clip = zt::bbox(3, 0, 8, 10);
        zt::render(o.get(), c, 3, &clip);
        EXPECT_EQ(c.spans, rows_of(3, 5, 255, 0, 10));
    }
    {
        // An inverted clip box admits nothing.
        Capture c;
        SW_FT_BBox clip = zt::bbox(8, 8, 2, 2);
        EXPECT_EQ(zt::render(o.get(), c, 3, &clip), 1);
        EXPECT_TRUE(c.spans.empty());
        EXPECT_EQ(c.boxes[0], (Box{0, 0, 0, 0}));
    }
}

TEST(Raster, ClipBoxBeyondTheSpanRangeIsCutToIt)
{
    // Squares across both ends of the 16-bit range.
    Outline o;
    o.rect(32760 * 64, 0, 32780 * 64, 2 * 64).rect(-32780 * 64, 4 * 64, -32760 * 64, 6 * 64);
    std::vector<Span> expected = {{32760, 0, 7, 255}, {32760, 1, 7, 255}, {-32768, 4, 8, 255}, {-32768, 5, 8, 255}};
    std::vector<SW_FT_BBox> clips = {zt::bbox(-100000, -100000, 100000, 100000),
                                     zt::bbox(LONG_MIN, LONG_MIN, LONG_MAX, LONG_MAX)};
    for (const SW_FT_BBox& clip : clips) {
        Capture c;
        zt::render(o.get(), c, 3, &clip);
        EXPECT_EQ(c.spans, expected);
        EXPECT_EQ(c.boxes[0], (Box{-32768, 0, 65535, 6}));
    }
    Capture unclipped;
    zt::render(o.get(), unclipped);
    EXPECT_EQ(unclipped.spans, expected);
}

TEST(Raster, CellsOfSingleEdges)
{
    const struct {
        std::vector<SW_FT_Vector> contour;
        std::vector<long> clip; // x0, y0, x1, y1 in pixels; none: unclipped
        std::vector<Span> spans;
        std::vector<Box> first_box; // where it is checked
    } cases[] = {
        // A vertical edge at x = 2.5 from y = 0 to 1: cover 256, area 65536,
        // so half coverage.
        {{{160, 0}, {640, 0}, {640, 64}, {160, 64}}, {}, {{2, 0, 1, 128}, {3, 0, 7, 255}}, {}},
        // An edge inside one cell, (16, 8) to (48, 56): cover 192, area
        // 49152.  The other edges lie right of the one-pixel clip and are not
        // recorded; the remaining cover runs on to the right edge (a
        // zero-length span, as the cell is in the last column).
        {{{16, 8}, {48, 56}, {200, 56}, {200, 8}}, {0, 0, 1, 1}, {{0, 0, 1, 96}, {1, 0, 0, 192}}, {{0, 0, 1, 1}}},
        // (0, 0) to (64, 64) leaves cell (0, 0) with cover 255 and area 65280
        // (the reciprocal rounds down) and gives cell (1, 0) cover 1.
        {{{0, 0}, {64, 64}, {640, 64}, {640, 0}}, {0, 0, 2, 1}, {{0, 0, 1, 127}, {1, 0, 1, 255}}, {}},
        // A one-pixel square: its right edge lies in column max_x, never
        // recorded.
        {{{64, 64}, {128, 64}, {128, 128}, {64, 128}}, {}, {{1, 1, 1, 255}}, {{1, 1, 1, 1}}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(&c - cases);
        Outline o;
        for (const SW_FT_Vector& p : c.contour)
            o.point(p.x, p.y);
        o.end();
        Capture got;
        SW_FT_BBox clip{};
        if (!c.clip.empty())
            clip = zt::bbox(c.clip[0], c.clip[1], c.clip[2], c.clip[3]);
        zt::render(o.get(), got, 3, c.clip.empty() ? nullptr : &clip);
        EXPECT_EQ(got.spans, c.spans);
        if (!c.first_box.empty())
            EXPECT_EQ(got.boxes[0], c.first_box[0]);
    }
}

TEST(Raster, ContoursAndTags)
{
    auto spans_of = [](Outline& o) {
        Capture c;
        EXPECT_EQ(zt::render(o.get(), c), 1);
        return c.spans;
    };
    Outline triangle; // closed implicitly: the last point is not the first
    triangle.point(0, 0).point(640, 640).point(0, 640).end();
    std::vector<Span> expected = spans_of(triangle);
    // A full run and a diagonal pixel per row; the reciprocals round down,
    // so the diagonal gets 129 and its last corner leaves a cover of 1 that
    // runs to the right edge.
    ASSERT_EQ(expected.size(), 20u);
    EXPECT_EQ(expected[0], (Span{0, 0, 1, 129}));
    EXPECT_EQ(expected[1], (Span{0, 1, 1, 255}));
    EXPECT_EQ(expected[18], (Span{9, 9, 1, 129}));
    EXPECT_EQ(expected[19], (Span{10, 9, 0, 1}));

    Outline flat_conic; // control point on the chord: one straight line
    flat_conic.point(0, 0).point(320, 320, SW_FT_CURVE_TAG_CONIC).point(640, 640).point(0, 640).end();
    EXPECT_EQ(spans_of(flat_conic), expected);

    Outline two_points; // move and line: closed by a line back
    two_points.point(0, 0).point(640, 640).end();
    Outline there_and_back;
    there_and_back.point(0, 0).point(640, 640).point(0, 0).end();
    EXPECT_EQ(spans_of(two_points), spans_of(there_and_back));
    EXPECT_EQ(spans_of(two_points).size(), 10u);

    // A conic control point first and an on point last: starts at the last.
    Outline conic_first;
    conic_first.point(640, 0, SW_FT_CURVE_TAG_CONIC).point(640, 640).point(0, 640).point(0, 0).end();
    Outline conic_plain;
    conic_plain.point(0, 0).point(640, 0, SW_FT_CURVE_TAG_CONIC).point(640, 640).point(0, 640).end();
    std::vector<Span> bulge = spans_of(conic_plain);
    EXPECT_GT(bulge.size(), 20u);
    EXPECT_EQ(spans_of(conic_first), bulge);
    // Both ends conic: the contour starts halfway between them.
    Outline conic_both;
    conic_both.point(640, 0, SW_FT_CURVE_TAG_CONIC).point(640, 640).point(0, 640).point(0, 0)
        .point(320, 0, SW_FT_CURVE_TAG_CONIC).end();
    Outline conic_mid;
    conic_mid.point(480, 0).point(640, 0, SW_FT_CURVE_TAG_CONIC).point(640, 640).point(0, 640).point(0, 0)
        .point(320, 0, SW_FT_CURVE_TAG_CONIC).end();
    EXPECT_EQ(spans_of(conic_both), spans_of(conic_mid));

    // Tag 3 reads as a cubic control point; only the two low bits count.
    Outline cubic2, cubic3;
    cubic2.point(0, 0).point(640, 0, 2).point(640, 640, 2).point(0, 640).end();
    cubic3.point(0, 0 | 0).point(640, 0, 3).point(640, 640, 2).point(0, 640, 1 | 4).end();
    EXPECT_EQ(spans_of(cubic2), spans_of(cubic3));
    // A cubic whose end is the contour start.
    Outline cubic_closing;
    cubic_closing.point(0, 640).point(0, 0).point(640, 0, 2).point(640, 640, 2).end();
    EXPECT_EQ(spans_of(cubic_closing), spans_of(cubic2));
}

TEST(Raster, MalformedContoursStopTheRender)
{
    std::vector<Outline> bad(3);
    bad[0].point(0, 0, SW_FT_CURVE_TAG_CUBIC).point(640, 0).point(640, 640).end(); // starts with a cubic
    bad[1].point(0, 0).point(640, 0, SW_FT_CURVE_TAG_CUBIC).point(640, 640).end(); // lone cubic control
    bad[2].point(0, 0).point(640, 0, SW_FT_CURVE_TAG_CONIC).point(640, 640, 2).point(0, 640).end();
    for (Outline& o : bad) {
        Capture c;
        EXPECT_EQ(zt::render(o.get(), c), 1);
        EXPECT_TRUE(c.spans.empty());
        ASSERT_EQ(c.boxes.size(), 1u);
        EXPECT_EQ(c.boxes[0], (Box{0, 0, 0, 0}));
    }
}

TEST(Raster, BandsKeepRowOrder)
{
    Outline tall;
    tall.rect(0, 0, 640, 200 * 64);
    Capture c;
    zt::render(tall.get(), c);
    EXPECT_EQ(c.spans, rows_of(0, 10, 255, 0, 200));
    // One batch per band: 64, 64 and 72 rows with 32-byte cells (64-bit
    // targets), 85 and 115 rows with 24-byte cells.
    const std::vector<int> bands = sizeof(void*) == 8 ? std::vector<int>{64, 64, 72} : std::vector<int>{85, 115};
    EXPECT_EQ(c.batches, bands);
    EXPECT_EQ(c.boxes[0], (Box{0, 0, 10, 200}));
}

TEST(Raster, SpanBufferIsFlushedEvery256Spans)
{
    // A shallow edge gives every pixel of its ramp a coverage of its own.
    Outline o;
    o.point(0, 0).point(400 * 64, 0).point(400 * 64, 3 * 64).point(300 * 64, 3 * 64).end();
    Capture c;
    zt::render(o.get(), c);
    ASSERT_GT(c.spans.size(), 256u);
    EXPECT_EQ(c.batches, (std::vector<int>{256, static_cast<int>(c.spans.size()) - 256}));
    for (size_t i = 1; i < c.spans.size(); ++i) {
        const Span& a = c.spans[i - 1];
        const Span& b = c.spans[i];
        ASSERT_TRUE(a.y < b.y || (a.y == b.y && a.x + a.len <= b.x)) << i;
        // Neighbours of equal coverage are merged.
        ASSERT_FALSE(a.y == b.y && a.x + a.len == b.x && a.coverage == b.coverage) << i;
    }
}

TEST(Raster, RowWiderThanThePoolRendersWhole)
{
    // 600 one-pixel bars at x = 3i + 0.25 in rows 0 and 1 need 1200 cells a
    // row, more than the stack pool holds: each row is rendered again with a
    // larger pool.  Every bar gives 192 (three quarters) then 64.
    Outline bars;
    for (int i = 0; i < 600; ++i)
        bars.rect((3 * i) * 64 + 16, 0, (3 * i + 1) * 64 + 16, 2 * 64);
    std::vector<Span> expected;
    for (int y = 0; y < 2; ++y)
        for (int i = 0; i < 600; ++i) {
            expected.push_back({3 * i, y, 1, 192});
            expected.push_back({3 * i + 1, y, 1, 64});
        }
    SW_FT_BBox clip = zt::bbox(0, 0, 2000, 2);
    Capture c;
    EXPECT_EQ(zt::render(bars.get(), c, 3, &clip), 1);
    EXPECT_EQ(c.spans, expected);
    EXPECT_EQ(c.boxes[0], (Box{0, 0, 1799, 2}));

    // The same bars rendered in six pieces give the same spans, row by row.
    std::vector<Span> pieces;
    for (int y = 0; y < 2; ++y)
        for (int part = 0; part < 6; ++part) {
            Outline piece;
            for (int i = part * 100; i < (part + 1) * 100; ++i)
                piece.rect((3 * i) * 64 + 16, y * 64, (3 * i + 1) * 64 + 16, (y + 1) * 64);
            Capture pc;
            zt::render(piece.get(), pc, 3, &clip);
            pieces.insert(pieces.end(), pc.spans.begin(), pc.spans.end());
        }
    EXPECT_EQ(pieces, c.spans);

    // Rows before and after the wide one still go through the stack pool.
    Outline mixed;
    mixed.rect(0, 0, 640, 64 * 64);
    for (int i = 0; i < 600; ++i)
        mixed.rect((3 * i) * 64 + 16, 64 * 64, (3 * i + 1) * 64 + 16, 65 * 64);
    mixed.rect(0, 65 * 64, 640, 130 * 64);
    Capture m;
    SW_FT_BBox tall_clip = zt::bbox(0, 0, 2000, 200);
    zt::render(mixed.get(), m, 3, &tall_clip);
    std::vector<Span> mixed_expected = rows_of(0, 10, 255, 0, 64);
    for (int i = 0; i < 600; ++i) {
        mixed_expected.push_back({3 * i, 64, 1, 192});
        mixed_expected.push_back({3 * i + 1, 64, 1, 64});
    }
    std::vector<Span> tail = rows_of(0, 10, 255, 65, 130);
    mixed_expected.insert(mixed_expected.end(), tail.begin(), tail.end());
    EXPECT_EQ(m.spans, mixed_expected);
}

TEST(Raster, OutlinesBeyond32767PointsAndContours)
{
    // A square of 40000 vertices (10000 a side, one unit apart) fills
    // exactly like the four-vertex square.
    const long side = 10000;
    Outline many;
    for (long i = 0; i < side; ++i)
        many.point(i, 0);
    for (long i = 0; i < side; ++i)
        many.point(side, i);
    for (long i = 0; i < side; ++i)
        many.point(side - i, side);
    for (long i = 0; i < side; ++i)
        many.point(0, side - i);
    many.end();
    ASSERT_EQ(many.points.size(), 40000u);
    Outline four;
    four.rect(0, 0, side, side);
    Capture a, b;
    zt::render(many.get(), a);
    zt::render(four.get(), b);
    EXPECT_EQ(a.spans.size(), 2u * 157u); // 156.25 pixels: a full run and a partial pixel a row, one partial row
    EXPECT_EQ(a.spans, b.spans);
    EXPECT_EQ(a.boxes, b.boxes);

    // 40000 contours: a 200 x 200 grid of one-pixel squares.
    Outline grid;
    for (int y = 0; y < 200; ++y)
        for (int x = 0; x < 200; ++x)
            grid.rect(2 * x * 64, 2 * y * 64, (2 * x + 1) * 64, (2 * y + 1) * 64);
    Capture g;
    zt::render(grid.get(), g);
    ASSERT_EQ(g.spans.size(), 40000u);
    EXPECT_EQ(g.spans[39999], (Span{398, 398, 1, 255}));
    EXPECT_EQ(g.boxes[0], (Box{0, 0, 399, 399}));
}

TEST(Raster, ExtremeCoordinatesStayDefined)
{
    // Points at the ends of the 32-bit range, clipped to a small window:
    // the 64-bit cell arithmetic has room for them on every target.
    Outline o;
    o.point(INT32_MIN, 0).point(INT32_MAX, 64 * 40).point(INT32_MIN, 64 * 40).end();
    SW_FT_BBox clip = zt::bbox(0, 0, 64, 48);
    Capture c;
    EXPECT_EQ(zt::render(o.get(), c, 3, &clip), 1);
    EXPECT_EQ(zt::spans_hash(c.spans), "fd6be7edcd62bd3cf3044fe729b2b449c5e828c6c1abce26855b27d397026578");
    if (sizeof(long) == 8) {
        // Wider SW_FT_Pos values read as the ends of the 32-bit range.
        Outline wide;
        wide.point(LONG_MIN, 0).point(LONG_MAX, 64 * 40).point(LONG_MIN, 64 * 40).end();
        Capture w;
        zt::render(wide.get(), w, 3, &clip);
        EXPECT_EQ(w.spans, c.spans);
    }
}

TEST(Raster, SameSpansOnEveryTarget)
{
    // Curves, both fill rules, a clip that cuts shapes on both sides, a tall
    // shape over several bands and a crowded row: one hash for all targets.
    std::vector<Span> all;
    std::vector<Box> boxes;
    auto add = [&](Outline& o, const SW_FT_BBox* clip = nullptr) {
        Capture c;
        zt::render(o.get(), c, 3, clip);
        all.insert(all.end(), c.spans.begin(), c.spans.end());
        boxes.insert(boxes.end(), c.boxes.begin(), c.boxes.end());
    };
    Outline circle;
    add_circle(circle, 128.3, 127.7, 100.25);
    add(circle);
    for (int32_t flags : {0, SW_FT_OUTLINE_EVEN_ODD_FILL}) {
        Outline star;
        add_star(star, 60.5, 60.5, 55, 20, 20, 1, 0.9876883405951378, 0.15643446504023087); // 9 degrees
        add_star(star, 60.5, 60.5, 50, 50, 7, 3, 0.9009688679024191, 0.4338837391175581); // 360/14 degrees
        star.flags = flags;
        add(star);
    }
    Outline conics;
    conics.point(10 * 64, 10 * 64).point(300 * 64, 0, 0).point(200 * 64, 150 * 64, 0).point(5 * 64, 90 * 64).end();
    SW_FT_BBox clip = zt::bbox(20, 20, 120, 400);
    add(conics, &clip);
    Outline tall;
    add_circle(tall, 40, 300, 30);
    add_circle(tall, 40.5, 300.5, 290);
    add(tall);
    add(tall, &clip);
    std::string hash = zt::spans_hash(all);
    EXPECT_EQ(hash, "1dc9cd94cfc864ffead2f9b1622f718c372b9d705c4b49e1e42e6621af472767");
    std::vector<uint8_t> box_bytes;
    for (const Box& b : boxes)
        for (int v : {b.x, b.y, b.w, b.h})
            for (int i = 0; i < 4; ++i)
                box_bytes.push_back(static_cast<uint8_t>(static_cast<uint32_t>(v) >> (8 * i)));
    EXPECT_EQ(zt::sha256(box_bytes.data(), box_bytes.size()),
              "e8ea58be2bc4b5be7caeeee50b07c0f39a6f467b5b1fa3a13f9e257e27b0f854");
}

TEST(Raster, PathologicalWindingStaysDefined)
{
    // 20000 copies of one square: the cell areas of its left edge sum past
    // 2^31 and wrap around; the sums stay defined (the sanitizer build
    // checks) and the non-zero fill is full.
    Outline o;
    for (int i = 0; i < 20000; ++i)
        o.rect(63, 0, 640, 128);
    Capture c;
    EXPECT_EQ(zt::render(o.get(), c), 1);
    EXPECT_EQ(c.spans, (std::vector<Span>{{0, 0, 10, 255}, {0, 1, 10, 255}}));
}
