// Path-to-outline conversion (seen through the spans it renders to) and
// span lists: growth, clone, clear, fill, intersection.
#include "raster_helpers.h"

#include <gtest/gtest.h>

#include <limits>
#include <random>

using zt::Box;
using zt::Capture;
using zt::Outline;
using zt::RawPath;
using zt::rows_of;
using zt::Span;

namespace {


std::vector<Span> outline_spans(Outline& o, int32_t flags = 0, Box* box = nullptr)
{
    o.flags = flags;
    Capture c;
    zt::render(o.get(), c);
    if (box && !c.boxes.empty())
        *box = c.boxes[0];
    return c.spans;
}

zeltra_rle_t* list_of(const std::vector<Span>& spans)
{
    zeltra_rle_t* rle = zeltra_rle_create();
    for (const Span& s : spans) {
        zeltra_array_reserve(rle->spans, rle->capacity, rle->size + 1);
        rle->spans[rle->size++] = {static_cast<int16_t>(s.x), static_cast<int16_t>(s.y),
                                   static_cast<uint16_t>(s.len), static_cast<uint8_t>(s.coverage)};
    }
    return rle;
}

const zeltra_matrix_t identity = {1, 0, 0, 1, 0, 0};

} // namespace

// ---------------------------------------------------------------------------
// Conversion
// ---------------------------------------------------------------------------

TEST(OutlineConvert, ElementsBecomeTheExpectedOutline)
{
    // A closed contour ends with a copy of its first point; an open one at
    // its last drawn point.  Both fill the same.
    RawPath closed;
    closed.move(0, 0).line(10, 0).line(10, 10).close();
    Outline expected;
    expected.point(0, 0).point(640, 0).point(640, 640).point(0, 0).end();
    std::vector<Span> triangle = outline_spans(expected);
    ASSERT_FALSE(triangle.empty());
    EXPECT_EQ(zt::fill_spans(closed.get()), triangle);
    RawPath open;
    open.move(0, 0).line(10, 0).line(10, 10);
    EXPECT_EQ(zt::fill_spans(open.get()), triangle);

    // Two closed rectangles, each with its own start copied; even-odd shows
    // they are separate contours.
    RawPath two;
    two.move(0, 0).line(10, 0).line(10, 10).line(0, 10).close();
    two.move(2, 2).line(8, 2).line(8, 8).line(2, 8).close();
    Outline two_expected;
    two_expected.point(0, 0).point(640, 0).point(640, 640).point(0, 640).point(0, 0).end();
    two_expected.point(128, 128).point(512, 128).point(512, 512).point(128, 512).point(128, 128).end();
    EXPECT_EQ(zt::fill_spans(two.get(), &identity, nullptr, zeltra_fill_rule_even_odd),
              outline_spans(two_expected, SW_FT_OUTLINE_EVEN_ODD_FILL));

    // A cubic: three points tagged 2, 2, 1.
    RawPath curve;
    curve.move(0, 0).cubic(20, 0, 20, 10, 0, 10).close();
    Outline curve_expected;
    curve_expected.point(0, 0).point(1280, 0, 2).point(1280, 640, 2).point(0, 640).point(0, 0).end();
    std::vector<Span> bulge = outline_spans(curve_expected);
    EXPECT_GT(bulge.size(), 10u);
    EXPECT_EQ(zt::fill_spans(curve.get()), bulge);

    // Points go through the matrix before becoming 26.6.
    zeltra_matrix_t m;
    zeltra_matrix_init(&m, 2, 0, 0, 2, 1, 1);
    RawPath small;
    small.move(0, 0).line(5, 0).line(5, 5).close();
    Outline mapped;
    mapped.point(64, 64).point(704, 64).point(704, 704).point(64, 64).end();
    EXPECT_EQ(zt::fill_spans(small.get(), &m), outline_spans(mapped));

    // Close followed by more drawing continues the same contour.
    RawPath reopened;
    reopened.move(0, 0).line(10, 0).line(10, 10).close().line(0, 10);
    Outline reopened_expected;
    reopened_expected.point(0, 0).point(640, 0).point(640, 640).point(0, 0).point(0, 640).end();
    EXPECT_EQ(zt::fill_spans(reopened.get()), outline_spans(reopened_expected));
}

TEST(OutlineConvert, CoordinatesAreTruncatedTowardZero)
{
    struct Case {
        double left;
        std::vector<Span> row;
    } cases[] = {
        {-0.5, {{-1, 0, 1, 128}, {0, 0, 10, 255}}}, // -32 units
        {0.0078125, {{0, 0, 10, 255}}},             // 1/128 pixel: 0 units
        {-0.01, {{0, 0, 10, 255}}},                 // -0.64: 0, not -1
        {0.999, {{0, 0, 1, 4}, {1, 0, 9, 255}}},    // 63 units
    };
    for (const Case& k : cases) {
        RawPath p;
        p.move(k.left, 0).line(10, 0).line(10, 1).line(k.left, 1).close();
        EXPECT_EQ(zt::fill_spans(p.get()), k.row) << k.left;
    }
}

TEST(OutlineConvert, DrawingBeforeAnyMoveTo)
{
    // The first contour has no move_to, so the path counts one contour
    // fewer than the outline has.
    RawPath p;
    p.line(0, 0).line(10, 0).line(10, 10).move(20, 0).line(30, 0).line(30, 10);
    EXPECT_EQ(p.contours, 1);
    RawPath q;
    q.move(0, 0).line(10, 0).line(10, 10).move(20, 0).line(30, 0).line(30, 10);
    std::vector<Span> expected = zt::fill_spans(q.get());
    ASSERT_GT(expected.size(), 20u);
    EXPECT_EQ(zt::fill_spans(p.get()), expected);
    RawPath one;
    one.move(0, 0).line(10, 0).line(10, 10);
    const std::vector<Span> triangle = zt::fill_spans(one.get());
    ASSERT_FALSE(triangle.empty());

    RawPath lines_only; // no move_to at all
    lines_only.line(0, 0).line(10, 0).line(10, 10);
    EXPECT_EQ(zt::fill_spans(lines_only.get()), triangle);

    RawPath close_first; // a close on a path with no points
    close_first.elements.push_back(zeltra_path_element_close);
    close_first.points.push_back({0, 0});
    close_first.move(0, 0).line(10, 0).line(10, 10).close();
    EXPECT_EQ(zt::fill_spans(close_first.get()), triangle);

    // Through the path API too.
    zeltra_path_t* api = zeltra_path_create();
    zeltra_path_line_to(api, 0, 0);
    zeltra_path_line_to(api, 10, 0);
    zeltra_path_line_to(api, 10, 10);
    zeltra_path_close(api);
    EXPECT_EQ(zt::fill_spans(api), triangle);
    zeltra_path_destroy(api);
}

TEST(OutlineConvert, CountsThatDisagreeWithTheElementsStayInBounds)
{
    // A path record whose counts lie: fewer points than the elements use,
    // and no contour counted for two move_tos.  Nothing is read or written
    // past the arrays (the sanitizer build checks), and what was whole is
    // drawn: every element up to the cubic that lost its points.
    RawPath whole;
    whole.move(0, 0).line(10, 0).line(10, 10).move(20, 0).line(30, 0);
    const std::vector<Span> drawn = zt::fill_spans(whole.get());
    ASSERT_FALSE(drawn.empty());
    RawPath p;
    p.move(0, 0).line(10, 0).line(10, 10).move(20, 0).line(30, 0).cubic(1, 1, 2, 2, 3, 3);
    p.points.resize(p.points.size() - 2);
    p.contours = 0;
    EXPECT_EQ(zt::fill_spans(p.get()), drawn);

    // More contours counted than there are: the same.
    p.contours = 1000;
    EXPECT_EQ(zt::fill_spans(p.get()), drawn);
}

TEST(OutlineConvert, NonFiniteAndHugeCoordinates)
{
    const double nan = std::numeric_limits<double>::quiet_NaN();
    const double inf = std::numeric_limits<double>::infinity();
    zeltra_rect_t clip = {0, 0, 100, 100};

    // A NaN anywhere draws nothing at all, not even the sound contours.
    RawPath with_nan;
    with_nan.move(0, 0).line(10, 0).line(10, 10).close().move(20, 20).line(nan, 30).line(20, 40).close();
    Box box{1, 1, 1, 1};
    EXPECT_TRUE(zt::fill_spans(with_nan.get(), &identity, &clip, 0, &box).empty());
    EXPECT_EQ(box, (Box{0, 0, 0, 0}));
    zeltra_matrix_t nan_matrix = {1, 0, 0, 1, nan, 0};
    RawPath square;
    square.move(0, 0).line(10, 0).line(10, 10).line(0, 10).close();
    EXPECT_TRUE(zt::fill_spans(square.get(), &nan_matrix, &clip).empty());
    zeltra_matrix_t inf_times_zero = {inf, 0, 0, 1, 0, 0}; // 0 * inf is NaN
    EXPECT_TRUE(zt::fill_spans(square.get(), &inf_times_zero, &clip).empty());

    // An infinite coordinate meets a zero of the matrix (0 * inf is NaN).
    RawPath with_inf;
    with_inf.move(0, 0).line(inf, 50).line(-inf, 100).close();
    EXPECT_TRUE(zt::fill_spans(with_inf.get(), &identity, &clip).empty());

    // Huge values are clamped to +-2^23 pixels.
    const double limit = 8388608.0;
    RawPath clamped;
    clamped.move(0, 0).line(limit, 20).line(-limit, 40).close();
    std::vector<Span> expected = zt::fill_spans(clamped.get(), &identity, &clip);
    ASSERT_FALSE(expected.empty());
    for (double big : {1e30, limit + 1}) {
        RawPath p;
        p.move(0, 0).line(big, 20).line(-big, 40).close();
        EXPECT_EQ(zt::fill_spans(p.get(), &identity, &clip), expected) << big;
    }
    zeltra_matrix_t huge_scale = {1e200, 0, 0, 1e200, 0, 0};
    EXPECT_EQ(zt::fill_spans(square.get(), &huge_scale, &clip), rows_of(0, 100, 255, 0, 100));
}

TEST(OutlineConvert, ManyPointsAndContours)
{
    // A 100-pixel square drawn with 40000 vertices fills like the plain
    // square: more points than 16-bit counts could hold.
    zeltra_path_t* many = zeltra_path_create();
    zeltra_path_move_to(many, 0, 0);
    for (int i = 1; i < 10000; ++i)
        zeltra_path_line_to(many, i * 0.01, 0);
    for (int i = 0; i < 10000; ++i)
        zeltra_path_line_to(many, 100, i * 0.01);
    for (int i = 0; i < 10000; ++i)
        zeltra_path_line_to(many, 100 - i * 0.01, 100);
    for (int i = 0; i < 10000; ++i)
        zeltra_path_line_to(many, 0, 100 - i * 0.01);
    zeltra_path_close(many);
    ASSERT_EQ(zeltra_path_get_point_count(many), 40001);
    Box box{};
    EXPECT_EQ(zt::fill_spans(many, &identity, nullptr, 0, &box), rows_of(0, 100, 255, 0, 100));
    EXPECT_EQ(box, (Box{0, 0, 100, 100}));
    zeltra_path_destroy(many);

    // 40000 closed contours.
    zeltra_path_t* grid = zeltra_path_create();
    for (int y = 0; y < 200; ++y)
        for (int x = 0; x < 200; ++x)
            zeltra_path_add_rect(grid, 2 * x, 2 * y, 1, 1);
    std::vector<Span> spans = zt::fill_spans(grid);
    ASSERT_EQ(spans.size(), 40000u);
    EXPECT_EQ(spans.back(), (Span{398, 398, 1, 255}));
    zeltra_path_destroy(grid);
}

// ---------------------------------------------------------------------------
// Outline functions
// ---------------------------------------------------------------------------

TEST(OutlineFunctions, CheckAndControlBox)
{
    EXPECT_EQ(SW_FT_Outline_Check(nullptr), -1);
    Outline empty;
    EXPECT_EQ(SW_FT_Outline_Check(empty.get()), 0);
    Outline ok;
    ok.point(0, 0).point(1, 0).point(1, 1).end().point(5, 5).point(6, 6).end();
    EXPECT_EQ(SW_FT_Outline_Check(ok.get()), 0);
    struct Case {
        std::vector<int> ends;
    } bad[] = {{{2, 2}}, {{3, 1}}, {{1, 5}}, {{2}}, {{-1, 4}}};
    for (const Case& k : bad) {
        Outline o = ok;
        o.ends = k.ends;
        o.open.assign(k.ends.size(), 0);
        EXPECT_EQ(SW_FT_Outline_Check(o.get()), -1) << k.ends[0];
    }
    SW_FT_Outline no_contours = *ok.get();
    no_contours.contour_count = 0;
    EXPECT_EQ(SW_FT_Outline_Check(&no_contours), -1);

    Outline two;
    two.point(5, -3).point(-7, 9, SW_FT_CURVE_TAG_CUBIC).end();
    SW_FT_BBox box{1, 2, 3, 4};
    SW_FT_Outline_Get_CBox(two.get(), &box);
    EXPECT_EQ(box.xMin, -7);
    EXPECT_EQ(box.yMin, -3);
    EXPECT_EQ(box.xMax, 5);
    EXPECT_EQ(box.yMax, 9);
    SW_FT_Outline_Get_CBox(empty.get(), &box);
    EXPECT_EQ(box.xMin | box.yMin | box.xMax | box.yMax, 0);
    SW_FT_Outline_Get_CBox(nullptr, &box); // nothing for null
    SW_FT_Outline_Get_CBox(two.get(), nullptr);
}

// ---------------------------------------------------------------------------
// Span lists
// ---------------------------------------------------------------------------

TEST(SpanList, CreateCloneClear)
{
    zeltra_rle_t* rle = zeltra_rle_create();
    ASSERT_NE(rle, nullptr);
    EXPECT_EQ(rle->spans, nullptr);
    EXPECT_EQ(rle->size | rle->capacity, 0);
    EXPECT_EQ(zt::rle_box(rle), (Box{0, 0, 0, 0}));
    zeltra_rle_t* empty_copy = zeltra_rle_clone(rle);
    EXPECT_EQ(empty_copy->spans, nullptr);
    EXPECT_EQ(empty_copy->capacity, 0);
    zeltra_rle_destroy(empty_copy);
    EXPECT_EQ(zeltra_rle_clone(nullptr), nullptr);
    zeltra_rle_destroy(nullptr);

    // Filling a 20-row square appends 20 spans: capacity 0 -> 32.
    RawPath sq;
    sq.move(0, 0).line(10, 0).line(10, 20).line(0, 20).close();
    zeltra_rle_rasterize(rle, sq.get(), &identity, nullptr, nullptr, zeltra_fill_rule_non_zero);
    EXPECT_EQ(rle->size, 20);
    EXPECT_EQ(rle->capacity, 32);
    EXPECT_EQ(zt::rle_box(rle), (Box{0, 0, 10, 20}));

    // A clone takes the fresh capacity for its size.
    rle->size = 17;
    zeltra_rle_t* copy = zeltra_rle_clone(rle);
    EXPECT_EQ(copy->size, 17);
    EXPECT_EQ(copy->capacity, 32);
    EXPECT_EQ(zt::rle_spans(copy), zt::rle_spans(rle));
    EXPECT_EQ(zt::rle_box(copy), (Box{0, 0, 10, 20}));
    rle->size = 9;
    zeltra_rle_t* small = zeltra_rle_clone(rle);
    EXPECT_EQ(small->capacity, 16);
    zeltra_rle_destroy(small);
    zeltra_rle_destroy(copy);

    // Clear keeps the storage, and rasterizing again reuses it.
    zeltra_span_t* storage = rle->spans;
    zeltra_rle_clear(rle);
    EXPECT_EQ(rle->size, 0);
    EXPECT_EQ(rle->capacity, 32);
    EXPECT_EQ(zt::rle_box(rle), (Box{0, 0, 0, 0}));
    zeltra_rle_rasterize(rle, sq.get(), &identity, nullptr, nullptr, zeltra_fill_rule_non_zero);
    EXPECT_EQ(rle->spans, storage);
    EXPECT_EQ(rle->capacity, 32);
    EXPECT_EQ(rle->size, 20);
    zeltra_rle_destroy(rle);
}

TEST(SpanList, RasterizeAppendsAndReportsTheBoxOfTheCall)
{
    RawPath a, b;
    a.move(0, 0).line(10, 0).line(10, 2).line(0, 2).close();
    b.move(20, 5).line(25, 5).line(25, 6).line(20, 6).close();
    zeltra_rle_t* rle = zeltra_rle_create();
    zeltra_rle_rasterize(rle, a.get(), &identity, nullptr, nullptr, 0);
    zeltra_rle_rasterize(rle, b.get(), &identity, nullptr, nullptr, 0);
    EXPECT_EQ(zt::rle_spans(rle), (std::vector<Span>{{0, 0, 10, 255}, {0, 1, 10, 255}, {20, 5, 5, 255}}));
    EXPECT_EQ(zt::rle_box(rle), (Box{20, 5, 5, 1}));

    // An empty path adds nothing.
    zeltra_rle_clear(rle);
    RawPath empty;
    zeltra_rle_rasterize(rle, empty.get(), &identity, nullptr, nullptr, 0);
    EXPECT_EQ(rle->size, 0);
    EXPECT_EQ(zt::rle_box(rle), (Box{0, 0, 0, 0}));
    zeltra_rle_destroy(rle);
}

TEST(SpanList, FillRulesAndClipRectangles)
{
    // Two overlapping squares the same way round.
    RawPath p;
    p.move(0, 0).line(10, 0).line(10, 10).line(0, 10).close();
    p.move(5, 0).line(15, 0).line(15, 10).line(5, 10).close();
    EXPECT_EQ(zt::fill_spans(p.get()), rows_of(0, 15, 255, 0, 10));
    std::vector<Span> holes;
    for (int y = 0; y < 10; ++y) {
        holes.push_back({0, y, 5, 255});
        holes.push_back({10, y, 5, 255});
    }
    EXPECT_EQ(zt::fill_spans(p.get(), &identity, nullptr, zeltra_fill_rule_even_odd), holes);
    EXPECT_EQ(zt::fill_spans(p.get(), &identity, nullptr, 7), rows_of(0, 15, 255, 0, 10)); // any other rule

    RawPath big;
    big.move(0, 0).line(100, 0).line(100, 100).line(0, 100).close();
    zeltra_rect_t clip = {0.9, 0.9, 10.2, 10.2}; // truncated: (0, 0) to (11, 11)
    Box box{};
    EXPECT_EQ(zt::fill_spans(big.get(), &identity, &clip, 0, &box), rows_of(0, 11, 255, 0, 11));
    EXPECT_EQ(box, (Box{0, 0, 11, 11}));

    const double nan = std::numeric_limits<double>::quiet_NaN();
    zeltra_rect_t nan_clip = {0, 0, nan, 10};
    EXPECT_TRUE(zt::fill_spans(big.get(), &identity, &nan_clip).empty());
    // A clip rectangle beyond the span range is cut to it.
    RawPath far;
    far.move(32760, 0).line(1e9, 0).line(1e9, 1).line(32760, 1).close();
    zeltra_rect_t huge = {-1e12, -1e12, 2e12, 2e12};
    EXPECT_EQ(zt::fill_spans(far.get(), &identity, &huge), (std::vector<Span>{{32760, 0, 7, 255}}));
}

TEST(SpanList, Intersection)
{
    zeltra_rle_t* a = list_of({{0, 0, 10, 128}, {0, 1, 10, 1}, {0, 2, 10, 200}, {0, 3, 10, 255}});
    zeltra_rle_t* full = list_of(rows_of(-5, 30, 255, 0, 4));
    zeltra_rle_t* empty = zeltra_rle_create();

    zeltra_rle_t* none = zeltra_rle_intersection(a, empty);
    EXPECT_EQ(none->size, 0);
    EXPECT_EQ(none->capacity, 8);
    EXPECT_EQ(zt::rle_box(none), (Box{0, 0, 0, 0}));
    zeltra_rle_destroy(none);

    // 255 x c rounds back to c; 128 x 128 gives 64; 1 x 1 gives 0 and stays.
    zeltra_rle_t* same = zeltra_rle_intersection(a, full);
    EXPECT_EQ(zt::rle_spans(same), zt::rle_spans(a));
    EXPECT_EQ(zt::rle_box(same), (Box{0, 0, 10, 4}));
    zeltra_rle_destroy(same);
    zeltra_rle_t* squared = zeltra_rle_intersection(a, a);
    EXPECT_EQ(zt::rle_spans(squared),
              (std::vector<Span>{{0, 0, 10, 64}, {0, 1, 10, 0}, {0, 2, 10, 157}, {0, 3, 10, 255}}));
    zeltra_rle_destroy(squared);

    // Touching runs give nothing; overlapping ones their common part.
    zeltra_rle_t* left = list_of({{0, 7, 10, 255}});
    zeltra_rle_t* touching = list_of({{10, 7, 10, 255}});
    zeltra_rle_t* overlapping = list_of({{5, 7, 15, 255}});
    zeltra_rle_t* t = zeltra_rle_intersection(left, touching);
    EXPECT_EQ(t->size, 0);
    zeltra_rle_destroy(t);
    t = zeltra_rle_intersection(left, overlapping);
    EXPECT_EQ(zt::rle_spans(t), (std::vector<Span>{{5, 7, 5, 255}}));
    EXPECT_EQ(zt::rle_box(t), (Box{5, 7, 5, 1}));
    zeltra_rle_destroy(t);

    // Interleaved runs give more spans than either list: the result grows.
    std::vector<Span> va, vb, expected;
    for (int i = 0; i < 8; ++i) {
        va.push_back({3 * i, 0, 2, 255});
        vb.push_back({3 * i + 1, 0, 3, 255});
    }
    for (int i = 0; i < 8; ++i) {
        expected.push_back({3 * i + 1, 0, 1, 255});
        if (i < 7)
            expected.push_back({3 * i + 3, 0, 1, 255});
    }
    zeltra_rle_t* la = list_of(va);
    zeltra_rle_t* lb = list_of(vb);
    t = zeltra_rle_intersection(la, lb);
    EXPECT_EQ(zt::rle_spans(t), expected);
    EXPECT_EQ(t->capacity, 16);
    EXPECT_EQ(zt::rle_box(t), (Box{1, 0, 22, 1}));
    zeltra_rle_destroy(t);

    // In place, and nothing for null.
    zeltra_rle_intersect(la, lb);
    EXPECT_EQ(zt::rle_spans(la), expected);
    EXPECT_EQ(zt::rle_box(la), (Box{1, 0, 22, 1}));
    EXPECT_EQ(la->capacity, 32); // grown for 8 + 15
    zeltra_rle_intersect(la, nullptr);
    zeltra_rle_intersect(nullptr, la);
    EXPECT_EQ(zt::rle_spans(la), expected);

    // Spans wholly left of x = 0 (rasterized without a clip): the box is
    // the spans' own, not stretched to x = 0.
    RawPath strip;
    strip.move(-50, 0).line(-30, 0).line(-30, 3).line(-50, 3).close();
    zeltra_rle_t* west = zeltra_rle_create();
    zeltra_rle_rasterize(west, strip.get(), &identity, nullptr, nullptr, 0);
    zeltra_rle_t* cover = list_of(rows_of(-100, 200, 255, 0, 3));
    t = zeltra_rle_intersection(west, cover);
    EXPECT_EQ(zt::rle_spans(t), zt::rle_spans(west));
    EXPECT_EQ(zt::rle_box(t), (Box{-50, 0, 20, 3}));
    zeltra_rle_destroy(t);
    zeltra_rle_intersect(west, cover);
    EXPECT_EQ(zt::rle_box(west), (Box{-50, 0, 20, 3}));

    for (zeltra_rle_t* r : {a, full, empty, left, touching, overlapping, la, lb, west, cover})
        zeltra_rle_destroy(r);
}

// Hand-built records that describe no list: as a source they read as
// empty; as the list to append to or to narrow, they are left as they are.
TEST(SpanList, RecordsThatDescribeNoList)
{
    zeltra_span_t spans[2] = {{0, 0, 4, 255}, {0, 1, 4, 255}};
    const zeltra_rle_t bad[] = {
        {nullptr, 2, 2, {0, 0, 4, 2}}, // spans promised, no array
        {spans, -1, 2, {0, 0, 4, 2}},  // a negative size
        {spans, 3, 2, {0, 0, 4, 2}},   // a size above the capacity
        {spans, 0, -8, {0, 0, 0, 0}},  // a negative capacity
        {spans, 0, 0, {0, 0, 0, 0}},   // an array the growth rule may not reallocate
    };
    RawPath sq;
    sq.move(0, 0).line(4, 0).line(4, 2).line(0, 2).close();
    zeltra_rle_t* sound = list_of({{0, 0, 4, 255}, {0, 1, 4, 255}});
    for (size_t i = 0; i < sizeof bad / sizeof bad[0]; ++i) {
        SCOPED_TRACE(i);
        zeltra_rle_t* copy = zeltra_rle_clone(&bad[i]);
        EXPECT_EQ(copy->size, 0);
        EXPECT_EQ(copy->spans, nullptr);
        zeltra_rle_destroy(copy);
        zeltra_rle_t* product = zeltra_rle_intersection(&bad[i], sound);
        EXPECT_EQ(product->size, 0);
        zeltra_rle_destroy(product);

        zeltra_rle_t record = bad[i];
        zeltra_rle_rasterize(&record, sq.get(), &identity, nullptr, nullptr, 0);
        zeltra_rle_intersect(&record, sound);
        EXPECT_EQ(memcmp(&record, &bad[i], sizeof record), 0);
        EXPECT_EQ(spans[1].y, 1); // the caller's array untouched
    }
    // A sound list narrowed by a record that reads as empty becomes empty.
    zeltra_rle_intersect(sound, &bad[0]);
    EXPECT_EQ(sound->size, 0);
    EXPECT_EQ(zt::rle_box(sound), (Box{0, 0, 0, 0}));
    zeltra_rle_destroy(sound);
}

// Every list a public operation makes holds its spans by row and column
// and reports their box: fills and strokes (the rasterizer's shortcuts for
// rectangles and for bands that overflow included), clipped or not, the
// product of two such lists (new and in place) and a clone.
TEST(SpanList, BoxesAreThoseOfTheirSpans)
{
    std::mt19937 rng(11);
    auto v = [&](int lo, int hi) { return lo + static_cast<double>(rng() % static_cast<uint32_t>((hi - lo) * 8)) / 8; };
    auto random_list = [&]() {
        zt::Path p;
        for (int n = 1 + static_cast<int>(rng() % 3); n > 0; --n) {
            switch (rng() % 4) {
            case 0: zeltra_path_add_rect(p, v(-40, 200), v(-40, 200), v(-60, 120), v(-60, 120)); break;
            case 1: zeltra_path_add_circle(p, v(-20, 200), v(-20, 200), v(0, 90)); break;
            case 2: zeltra_path_add_round_rect(p, v(-40, 150), v(-40, 150), v(0, 150), v(0, 150), v(0, 30), v(0, 30)); break;
            default: // spikes: more cells than a band's pool holds
                for (int i = 0; i < 80; ++i) {
                    zeltra_path_move_to(p, 1.5 * i, 0);
                    zeltra_path_line_to(p, 1.5 * i + 0.75, 200);
                    zeltra_path_line_to(p, 1.5 * i + 1.25, 0);
                }
                break;
            }
        }
        zeltra_matrix_t m = identity;
        if (rng() % 2)
            zeltra_matrix_init_rotate_translate(&m, v(-3, 3), v(-50, 50), v(-50, 50));
        const zeltra_rect_t clip = {v(-20, 40), v(-20, 40), v(0, 200), v(0, 200)};
        const zeltra_stroke_data_t pen = {v(0, 12), 4, static_cast<zeltra_line_cap_t>(rng() % 3),
                                          static_cast<zeltra_line_join_t>(rng() % 3), nullptr};
        zeltra_rle_t* rle = zeltra_rle_create();
        zeltra_rle_rasterize(rle, p, &m, rng() % 2 ? &clip : nullptr, rng() % 3 ? nullptr : &pen,
                             static_cast<zeltra_fill_rule_t>(rng() % 2));
        return rle;
    };
    auto expect_sound = [](const zeltra_rle_t* rle, const char* what) {
        const std::vector<Span> spans = zt::rle_spans(rle);
        EXPECT_TRUE(zt::in_list_order(spans)) << what;
        EXPECT_EQ(zt::rle_box(rle), zt::box_of(spans)) << what;
    };
    for (int round = 0; round < 80; ++round) {
        SCOPED_TRACE(round);
        zeltra_rle_t* a = random_list();
        zeltra_rle_t* b = random_list();
        expect_sound(a, "rasterized");
        zeltra_rle_t* product = zeltra_rle_intersection(a, b);
        expect_sound(product, "intersection");
        zeltra_rle_t* copy = zeltra_rle_clone(a);
        expect_sound(copy, "clone");
        zeltra_rle_intersect(a, b);
        expect_sound(a, "intersected in place");
        for (zeltra_rle_t* r : {a, b, product, copy})
            zeltra_rle_destroy(r);
    }
}

TEST(SpanList, FillsAreIdenticalOnEveryTarget)
{
    // Curves from the path API under rotation and scaling, both rules and a
    // clip: the same spans, and so the same hash, on all four targets.
    zeltra_path_t* p = zeltra_path_create();
    zeltra_path_add_circle(p, 60, 60, 50.3);
    zeltra_path_add_round_rect(p, 20.25, 30.5, 150, 90, 25, 12);
    zeltra_path_add_ellipse(p, 120, 80, 70, 20);
    zeltra_path_move_to(p, 10, 150);
    zeltra_path_quad_to(p, 100, -40, 190, 150);
    zeltra_path_close(p);
    zeltra_matrix_t m;
    zeltra_matrix_init_rotate_translate(&m, 0.3, 100, 100);
    zeltra_matrix_scale(&m, 1.7, 1.3);
    zeltra_rect_t clip = {5.5, 7.25, 300, 280};
    std::vector<Span> all;
    for (int rule : {zeltra_fill_rule_non_zero, zeltra_fill_rule_even_odd}) {
        for (const zeltra_rect_t* c : {static_cast<const zeltra_rect_t*>(nullptr), static_cast<const zeltra_rect_t*>(&clip)}) {
            std::vector<Span> s = zt::fill_spans(p, &m, c, rule);
            all.insert(all.end(), s.begin(), s.end());
        }
    }
    zeltra_path_destroy(p);
    EXPECT_EQ(zt::spans_hash(all), "e6aa990cd71e3e7478414d42a73ed2c7a4e242dc3bd5409ea1343211bf5c13a1");
}
