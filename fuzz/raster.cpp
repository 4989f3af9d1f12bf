// Fuzz harness: the input is an SW_FT_Outline (any counts, tags, contour
// ends, open flags, fill flags and coordinates) and the parameters of a
// render: flags and clip box.  The outline is rendered through the
// exported raster table, checked and measured, and stroked with
// SW_FT_Stroker_ParseOutline under a radius, cap, join and miter limit
// from the input; the stroke's exported outline is rendered as well.
// Spans are checked as they arrive.
#include "sw_ft.h"
#include "fuzz_input.h"

#include <limits.h>
#include <math.h>
#include <stdint.h>
#include <stdlib.h>
#include <string.h>

// Named, so that the replay test can include every harness in one unit.
namespace raster_harness {

class input_t : public fuzz_reader {
public:
    using fuzz_reader::fuzz_reader;
    int32_t i32() { return static_cast<int32_t>(u32()); }
    // A coordinate or length: mostly device-sized 26.6 values, sometimes
    // the extremes of the type.
    SW_FT_Pos pos()
    {
        const uint32_t kind = u8();
        switch (kind % 12) {
        case 0: return LONG_MAX;
        case 1: return LONG_MIN;
        case 2: return static_cast<SW_FT_Pos>(i32());
        case 3: return static_cast<SW_FT_Pos>(int64_t(i32()) * (sizeof(SW_FT_Pos) > 4 ? 65536 : 1));
        case 4: return static_cast<SW_FT_Pos>(static_cast<int16_t>(u16())) * 64 * 64;
        case 5: return (kind & 0x80 ? -1 : 1) * (SW_FT_Pos(1) << 29);
        default: return static_cast<SW_FT_Pos>(static_cast<int16_t>(u16())) / 8; // within a few pixels
        }
    }
};

// The clip box the spans must stay in, and what they covered.
struct spans_t {
    SW_FT_BBox clip;
    bool clipped;
    uint64_t pixels;
    int boxes;
};

void check_spans(int count, const SW_FT_Span* spans, void* user)
{
    auto* s = static_cast<spans_t*>(user);
    if (count < 0 || count > 256)
        abort();
    for (int i = 0; i < count; ++i) {
        const SW_FT_Span& span = spans[i];
        // The run up to the right edge is empty when the last cell is in
        // the last column: a span of length 0, which readers skip.
        if (span.coverage == 0)
            abort();
        if (s->clipped && (span.x < s->clip.xMin || span.y < s->clip.yMin || span.x + span.len > s->clip.xMax ||
                           span.y >= s->clip.yMax))
            abort();
        s->pixels += span.len;
    }
}

void count_box(int, int, int w, int h, void* user)
{
    auto* s = static_cast<spans_t*>(user);
    if (w < 0 || h < 0)
        abort();
    ++s->boxes;
}

// The rasterizer's work grows with the length of the edges inside the clip
// box, with the rows of it that the edges left of it cross, and with the
// bands of about 85 rows it renders one after another, each of which walks
// every edge.  A render that could cost more than kCells cells (the
// unclipped ones cover the whole 65536-pixel span range) is clipped to at
// most 64 pixels by 64 instead.
constexpr long kBoxLimit = 64; // pixels
constexpr double kCells = 16384.0;

// At most the cells an outline costs in a box: for each step between two
// points (curves count their control polygon), the width and the height
// of the part of the box its own box covers, in pixels, and a cell for
// each band.
double render_cost(const SW_FT_Outline* outline, const SW_FT_BBox& box)
{
    if (outline->point_count <= 1 || !outline->points)
        return 0;
    const double height = double(box.yMax) - double(box.yMin);
    const double bands = height < 85.0 ? 1.0 : height < 85.0 * 39 ? height / 85.0 : 39.0;
    const double bx0 = double(box.xMin) * 64, bx1 = double(box.xMax) * 64;
    const double by0 = double(box.yMin) * 64, by1 = double(box.yMax) * 64;
    auto overlap = [](double a, double b, double lo, double hi) {
        const double from = (a < b ? a : b) > lo ? (a < b ? a : b) : lo;
        const double to = (a > b ? a : b) < hi ? (a > b ? a : b) : hi;
        return to > from ? to - from : 0.0;
    };
    double sum = 0;
    for (int i = 1; i < outline->point_count && sum <= kCells; ++i) {
        const SW_FT_Vector a = outline->points[i - 1], b = outline->points[i];
        const double rows = overlap(double(a.y), double(b.y), by0, by1);
        sum += bands;
        if (rows > 0 || (a.y == b.y && a.y >= by0 && a.y <= by1))
            sum += (rows + overlap(double(a.x), double(b.x), bx0, bx1)) / 64.0;
    }
    return sum;
}

void render(const SW_FT_Outline* outline, input_t& in)
{
    SW_FT_Raster raster = nullptr;
    sw_ft_grays_raster.raster_new(&raster);
    unsigned char pool[64];
    sw_ft_grays_raster.raster_reset(raster, pool, sizeof(pool));
    spans_t spans = {};
    SW_FT_Raster_Params params = {};
    params.source = outline;
    const uint32_t flags = in.u8();
    // Mostly clipped.
    params.flags = flags < 200 ? int32_t(SW_FT_RASTER_FLAG_AA | SW_FT_RASTER_FLAG_DIRECT | (flags % 8 ? SW_FT_RASTER_FLAG_CLIP : 0))
                               : int32_t(flags) | in.i32();
    params.span_func = in.u8() % 16 ? check_spans : nullptr;
    params.bbox_func = count_box;
    params.user = &spans;
    const bool any_box = in.u8() % 4 == 0;
    const SW_FT_BBox small = {static_cast<int16_t>(in.u16()) / 256, static_cast<int16_t>(in.u16()) / 256,
                              static_cast<int16_t>(in.u16()) / 64, static_cast<int16_t>(in.u16()) / 64};
    if (any_box)
        params.clip_box = {in.pos(), in.pos(), in.pos(), in.pos()};
    else
        params.clip_box = small;
    const SW_FT_BBox span_range = {-32768, -32768, 32767, 32767};
    if (render_cost(outline, params.flags & SW_FT_RASTER_FLAG_CLIP ? params.clip_box : span_range) > kCells) {
        params.flags |= SW_FT_RASTER_FLAG_CLIP;
        params.clip_box = small;
        params.clip_box.xMax = small.xMax < small.xMin + kBoxLimit ? small.xMax : small.xMin + kBoxLimit;
        params.clip_box.yMax = small.yMax < small.yMin + kBoxLimit ? small.yMax : small.yMin + kBoxLimit;
    }
    spans.clip = params.clip_box;
    spans.clipped = (params.flags & SW_FT_RASTER_FLAG_CLIP) != 0;
    const int status = sw_ft_grays_raster.raster_render(raster, &params);
    if (status < -2 || status > 1)
        abort();
    if (status == 1 && spans.boxes != 1)
        abort();
    sw_ft_grays_raster.raster_done(raster);
}

} // namespace raster_harness

extern "C" int zeltra_fuzz_raster(const uint8_t* data, size_t size)
{
    using namespace raster_harness;
    input_t in(data, size);
    // Counts: usually consistent with the arrays, which always hold as
    // many entries as the counts say (that is the caller's side of the
    // contract); sometimes negative or zero with data behind them.
    const uint32_t kind = in.u8();
    int points = int(in.u16() % 600);
    int contours = int(in.u8() % 12);
    if (kind % 16 == 0)
        points = -int(in.u8());
    if (kind % 16 == 1)
        contours = -int(in.u8());
    const size_t point_room = size_t(points > 0 ? points : 1), contour_room = size_t(contours > 0 ? contours : 1);
    SW_FT_Outline outline = {};
    outline.point_count = points;
    outline.contour_count = contours;
    outline.points = static_cast<SW_FT_Vector*>(malloc(point_room * sizeof(SW_FT_Vector)));
    outline.tags = static_cast<unsigned char*>(malloc(point_room));
    outline.contour_ends = static_cast<int*>(malloc(contour_room * sizeof(int)));
    outline.contour_open = static_cast<unsigned char*>(malloc(contour_room));
    if (!outline.points || !outline.tags || !outline.contour_ends || !outline.contour_open) {
        free(outline.points), free(outline.tags), free(outline.contour_ends), free(outline.contour_open);
        return 0;
    }
    for (size_t i = 0; i < point_room; ++i) {
        outline.points[i].x = in.pos();
        outline.points[i].y = in.pos();
        const uint32_t tag = in.u8();
        outline.tags[i] = uint8_t(tag < 128 ? SW_FT_CURVE_TAG_ON : tag);
    }
    // Contour ends: evenly spread (valid), or anything.
    const bool any_ends = in.u8() & 1;
    for (size_t i = 0; i < contour_room; ++i) {
        outline.contour_ends[i] =
            any_ends ? in.i32() : int((i + 1) * point_room / contour_room) - 1 + int(in.u8() % 3) - 1;
        outline.contour_open[i] = uint8_t(in.u8() & 3);
    }
    if (!any_ends && contours > 0 && points > 0)
        outline.contour_ends[contours - 1] = points - 1;
    outline.flags = in.u8() & 1 ? SW_FT_OUTLINE_EVEN_ODD_FILL : in.i32();

    const int checked = SW_FT_Outline_Check(&outline);
    SW_FT_BBox box;
    SW_FT_Outline_Get_CBox(&outline, &box);
    render(&outline, in);

    SW_FT_Stroker* stroker = nullptr;
    SW_FT_Stroker_New(&stroker);
    if (stroker) {
        const uint32_t radius_kind = in.u8();
        const SW_FT_Fixed radius = radius_kind < 200 ? SW_FT_Fixed(in.u16() % 2048) : in.pos();
        const int32_t cap = in.u8() < 240 ? int32_t(in.u8() % 3) : in.i32();
        const int32_t join = in.u8() < 240 ? int32_t(in.u8() % 4) : in.i32();
        const SW_FT_Fixed miter = in.u8() & 1 ? SW_FT_Fixed(in.u32() % (64 << 16)) : in.pos();
        SW_FT_Stroker_Set(stroker, radius, cap, join, miter);
        const SW_FT_Error error = SW_FT_Stroker_ParseOutline(stroker, &outline);
        if (error == 0 && checked != 0)
            abort(); // a malformed outline must be refused
        SW_FT_UInt stroke_points = 0, stroke_contours = 0;
        if (error == 0 && SW_FT_Stroker_GetCounts(stroker, &stroke_points, &stroke_contours) == 0 &&
            stroke_points < (1u << 24) && stroke_contours < (1u << 24)) {
            SW_FT_Outline out = {};
            const size_t p_room = stroke_points ? stroke_points : 1, c_room = stroke_contours ? stroke_contours : 1;
            out.points = static_cast<SW_FT_Vector*>(malloc(p_room * sizeof(SW_FT_Vector)));
            out.tags = static_cast<unsigned char*>(malloc(p_room));
            out.contour_ends = static_cast<int*>(malloc(c_room * sizeof(int)));
            out.contour_open = static_cast<unsigned char*>(malloc(c_room));
            if (out.points && out.tags && out.contour_ends && out.contour_open) {
                SW_FT_Stroker_Export(stroker, &out);
                if (out.point_count != int(stroke_points) || out.contour_count != int(stroke_contours))
                    abort();
                if (SW_FT_Outline_Check(&out) != 0)
                    abort();
                render(&out, in);
            }
            free(out.points), free(out.tags), free(out.contour_ends), free(out.contour_open);
        }
        SW_FT_Stroker_Done(stroker);
    }
    free(outline.points), free(outline.tags), free(outline.contour_ends), free(outline.contour_open);
    return 0;
}

ZELTRA_FUZZ_ENTRY_POINT(zeltra_fuzz_raster)
