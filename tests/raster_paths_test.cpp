// The rasterizer built once more as a variant in its plain form
// (tests/CMakeLists.txt): none of its shortcuts (no skipping of contours
// away from the band or of columns outside the area, no rectangle
// shortcut, no single decomposition for bands that overflow).  On random
// outlines of every kind both must deliver the same spans in the same
// batches, the same box and the same result.
#include "raster_helpers.h"

#include <gtest/gtest.h>

#include <random>

namespace raster_plain {
extern const SW_FT_Raster_Funcs sw_ft_grays_raster;
}

// The library's rasterizer once more, for what the library does not export:
// the renders of a canvas, which keep their cell storage.
namespace raster_built {
decltype(::gray_raster_render_kept) gray_raster_render_kept;
decltype(::gray_kept_blocks_release) gray_kept_blocks_release;
} // namespace raster_built

namespace {

using zt::Capture;
using zt::Outline;
using zt::render_with;

struct Random {
    std::mt19937 rng;
    explicit Random(uint32_t seed) : rng(seed) {}
    long range(long lo, long hi) { return lo + static_cast<long>(rng() % static_cast<uint32_t>(hi - lo + 1)); }
    bool chance(int percent) { return static_cast<int>(rng() % 100) < percent; }
};

// 26.6 coordinate near the area, on whole pixels now and then.
long coord(Random& r, long lo, long hi)
{
    long v = r.range(lo * 64, hi * 64);
    return r.chance(20) ? v & ~63L : v;
}

// The rectangle with corners (x0, y0) and (x1, y1), either way round,
// starting at any corner, now and then with lines of no length, closed by
// a repeated first point or not.
void add_corners(Random& r, Outline& o, long x0, long y0, long x1, long y1)
{
    SW_FT_Vector c[4] = {{x0, y0}, {x1, y0}, {x1, y1}, {x0, y1}};
    const int start = static_cast<int>(r.range(0, 3));
    const bool reverse = r.chance(50);
    for (int i = 0; i < 4; ++i) {
        const SW_FT_Vector& p = c[(start + (reverse ? 4 - i : i)) % 4];
        o.point(p.x, p.y);
        if (r.chance(10))
            o.point(p.x, p.y); // a line of no length
    }
    // Closed by repeated first points (as paths close them) or not.
    for (int i = static_cast<int>(r.range(0, 2)); i > 0; --i)
        o.point(c[start].x, c[start].y);
    o.end();
}

// An axis-aligned rectangle near [lo, hi] pixels in x and y.
void add_rectangle(Random& r, Outline& o, long lo, long hi)
{
    long x0 = coord(r, lo, hi), x1 = coord(r, lo, hi), y0 = coord(r, lo, hi), y1 = coord(r, lo, hi);
    if (r.chance(10))
        x1 = x0 + r.range(1, 40); // narrow: both edges in one pixel column
    if (r.chance(5))
        y1 = y0; // degenerate
    if (r.chance(10))
        y1 = y0 + r.range(2000, 4000) * 64; // more rows than 38 bands hold
    add_corners(r, o, x0, y0, x1, y1);
}

// A contour of horizontal and vertical edges only, turning any way (and
// now and then doubling back on itself).
void add_rectilinear(Random& r, Outline& o, long lo, long hi)
{
    long x = coord(r, lo, hi), y = coord(r, lo, hi);
    const int turns = 2 * static_cast<int>(r.range(2, 8));
    o.point(x, y);
    for (int i = 0; i < turns - 1; ++i) {
        if (i % 2 == 0)
            x = r.chance(30) ? x + r.range(-64, 64) : coord(r, lo, hi);
        else
            y = r.chance(30) ? y + r.range(-64, 64) : coord(r, lo, hi);
        o.point(x, y);
    }
    o.point(o.points[o.points.size() - turns].x, y); // back above or below the start
    o.end();
}

// A contour of lines, conic and cubic arcs, now and then a malformed one.
void add_contour(Random& r, Outline& o, long cx, long cy, long radius)
{
    const int n = static_cast<int>(r.range(2, 12));
    const bool malformed = r.chance(2);
    for (int i = 0; i < n; ++i) {
        const long x = cx + r.range(-radius, radius) * 64 + r.range(0, 63);
        const long y = cy + r.range(-radius, radius) * 64 + r.range(0, 63);
        const int kind = static_cast<int>(r.range(0, 9));
        if (i == 0 || kind < 5) {
            o.point(x, y, i == 0 && r.chance(10) ? SW_FT_CURVE_TAG_CONIC : SW_FT_CURVE_TAG_ON);
        } else if (kind < 7) {
            o.point(x, y, SW_FT_CURVE_TAG_CONIC);
        } else {
            o.point(x, y, SW_FT_CURVE_TAG_CUBIC);
            o.point(x + r.range(-radius, radius) * 64, y + r.range(-radius, radius) * 64,
                    malformed ? SW_FT_CURVE_TAG_CONIC : SW_FT_CURVE_TAG_CUBIC);
        }
    }
    o.end();
}

Outline random_outline(Random& r, int kind)
{
    Outline o;
    switch (kind) {
    case 0: // one rectangle, anywhere near or across the clip
        add_rectangle(r, o, -40, 340);
        break;
    case 1: // a few overlapping rectangles
        for (int i = static_cast<int>(r.range(2, 5)); i > 0; --i)
            add_rectangle(r, o, -20, 300);
        break;
    case 2: { // many small contours over a tall area: bands split, contours skip
        const int count = static_cast<int>(r.range(20, 400));
        for (int i = 0; i < count; ++i)
            add_contour(r, o, r.range(0, 300) * 64, r.range(-30, 900) * 64, r.range(1, 12));
        if (r.chance(20)) { // and an edge millions of pixels long, cut at every band
            o.point(-(1L << 29), r.range(0, 900) * 64).point(1L << 29, r.range(0, 900) * 64);
            o.point(r.range(0, 300) * 64, -(1L << 29)).end();
        }
        break;
    }
    case 3: // a few large contours
        for (int i = static_cast<int>(r.range(1, 4)); i > 0; --i)
            add_contour(r, o, r.range(0, 300) * 64, r.range(0, 600) * 64, r.range(20, 400));
        break;
    case 4: // contours of horizontal and vertical edges
        for (int i = static_cast<int>(r.range(1, 4)); i > 0; --i)
            add_rectilinear(r, o, -20, 300);
        break;
    default: { // coordinates far beyond the area (the plain build walks every cell of them)
        const long far = 1L << 22;
        for (int i = static_cast<int>(r.range(3, 8)); i > 0; --i)
            o.point(r.chance(50) ? r.range(-far, far) : coord(r, 0, 300), coord(r, -50, 400),
                    r.chance(20) ? SW_FT_CURVE_TAG_CUBIC : SW_FT_CURVE_TAG_ON);
        o.end();
        break;
    }
    }
    if (r.chance(30))
        o.flags = SW_FT_OUTLINE_EVEN_ODD_FILL;
    return o;
}

// Renders `o` through the library (into `fast`) and through the plain
// build, with the clip box or without: they must deliver the same result,
// batches, spans and box.
// With `kept`, the library's render is that of a canvas keeping its cell
// storage there.
testing::AssertionResult builds_agree(Outline& o, const SW_FT_BBox* clip, Capture& fast,
                                      gray_kept_blocks* kept = nullptr)
{
    Capture plain;
    constexpr int kFlags = SW_FT_RASTER_FLAG_AA | SW_FT_RASTER_FLAG_DIRECT;
    int a;
    if (kept) {
        const SW_FT_Raster_Params params = zt::capture_params(o.get(), fast, kFlags, clip);
        a = raster_built::gray_raster_render_kept(&params, kept);
    } else {
        a = render_with(sw_ft_grays_raster, o.get(), fast, kFlags, clip);
    }
    const int b = render_with(raster_plain::sw_ft_grays_raster, o.get(), plain, kFlags, clip);
    if (a != b)
        return testing::AssertionFailure() << "results " << a << " and " << b;
    if (fast.batches != plain.batches)
        return testing::AssertionFailure() << "batches " << testing::PrintToString(fast.batches) << " and "
                                           << testing::PrintToString(plain.batches);
    if (fast.spans != plain.spans) {
        size_t i = 0;
        while (i < fast.spans.size() && i < plain.spans.size() && fast.spans[i] == plain.spans[i])
            ++i;
        return testing::AssertionFailure() << "spans differ from span " << i << " on";
    }
    if (fast.boxes != plain.boxes)
        return testing::AssertionFailure() << "boxes " << testing::PrintToString(fast.boxes) << " and "
                                           << testing::PrintToString(plain.boxes);
    return testing::AssertionSuccess();
}

TEST(RasterPaths, PlainBuildAgrees)
{
    Random r(77);
    for (int round = 0; round < 3000; ++round) {
        const int kind = round % 6;
        Outline o = random_outline(r, kind);
        SW_FT_BBox clip = zt::bbox(r.range(-10, 60), r.range(-10, 60), r.range(100, 320), r.range(100, 700));
        const bool clipped = r.chance(80);
        Capture fast;
        ASSERT_TRUE(builds_agree(o, clipped ? &clip : nullptr, fast)) << "round " << round << " kind " << kind;
    }
}

// A canvas's renders keep their cell storage from one to the next: the
// dense grid of a render that does not fit the stack pool, which must be
// left all zeros by every render (swept, overflowing, malformed or cut
// short) for the next, of another width and height, to start from.  Shapes
// up to 1500 pixels tall, some wide enough that only a part of their bands
// fits one grid and the rest come from row lists.
TEST(RasterPaths, KeptStorageAgreesWithThePlainBuild)
{
    Random r(4096);
    gray_kept_blocks kept{};
    for (int round = 0; round < 1500; ++round) {
        const int kind = round % 6;
        Outline o = random_outline(r, kind);
        if (r.chance(50)) // the same outline larger
            for (SW_FT_Vector& p : o.points)
                p.x *= 3, p.y *= 2;
        SW_FT_BBox clip = zt::bbox(r.range(-10, 60), r.range(-10, 60), r.range(100, 1200), r.range(100, 1500));
        const bool clipped = r.chance(70);
        Capture fast;
        ASSERT_TRUE(builds_agree(o, clipped ? &clip : nullptr, fast, &kept)) << "round " << round << " kind " << kind;
    }
    raster_built::gray_kept_blocks_release(&kept);
}

// The rectangle shortcut against the cell walk it stands for, on outlines
// it takes: up to three rectangles over any height (6 vertical edges, whose
// cells fit the pool of every band: 6 times 64 rows is below its 496
// cells), or up to sixteen within 15 rows (32 edges times 15 rows, below
// 508).  Edges at any subpixel, rectangles nested, overlapping, touching,
// either way round, narrower than a pixel, across and beyond each side of
// the clip box, under both rules; rows of many spans fill the span buffer
// in the middle of a row.  Each box must be that of its spans.
TEST(RasterPaths, RectangleShortcutAgreesWithTheCellWalk)
{
    Random r(2024);
    for (int round = 0; round < 2000; ++round) {
        const bool flat = round % 2 == 1; // sixteen rectangles in 15 rows
        const long top = coord(r, -20, 80);
        const long height = flat ? 14 : 300;
        Outline o;
        const int count = static_cast<int>(flat ? r.range(4, 16) : r.range(1, 3));
        long x0 = 0, x1 = 0, y0 = 0, y1 = 0;
        for (int i = 0; i < count; ++i) {
            if (i > 0 && r.chance(20)) { // nested in the one before, or sharing an edge with it
                const bool share = r.chance(50);
                x0 = share ? x0 : x0 + r.range(0, 200);
                x1 = x1 - r.range(0, 200);
                y0 = y0 + r.range(0, 200);
                y1 = share ? y1 : y1 - r.range(0, 200);
            } else {
                x0 = coord(r, -30, 280);
                x1 = r.chance(15) ? x0 + r.range(1, 63) : coord(r, -30, 280);
                y0 = top + r.range(0, height * 64);
                y1 = top + r.range(0, height * 64);
            }
            add_corners(r, o, x0, y0, x1, y1);
        }
        o.flags = r.chance(50) ? SW_FT_OUTLINE_EVEN_ODD_FILL : 0;
        const SW_FT_BBox clip = zt::bbox(r.range(-10, 60), r.range(-10, 60), r.range(60, 250), r.range(60, 400));
        const bool clipped = r.chance(80);
        Capture fast;
        ASSERT_TRUE(builds_agree(o, clipped ? &clip : nullptr, fast)) << "round " << round;
        ASSERT_EQ(fast.boxes, std::vector<zt::Box>{zt::box_of(fast.spans)}) << "round " << round;
        ASSERT_TRUE(zt::in_list_order(fast.spans)) << "round " << round;
    }
}

} // namespace
