// zeltra-rle.cpp - span lists: the coverage masks that every drawing call
// produces, their growth, the rasterization of fills and strokes into them
// (through the outlines of zeltra-outline.cpp and the strokes of
// zeltra-stroke.cpp), the coverage of single pixels that hit testing asks
// for, and the intersection of two lists.
#include "zeltra-private.h"

#include <math.h>

static_assert(sizeof(zeltra_span_t) == sizeof(SW_FT_Span), "span layouts differ");
static_assert(offsetof(zeltra_span_t, x) == offsetof(SW_FT_Span, x) &&
                  offsetof(zeltra_span_t, y) == offsetof(SW_FT_Span, y) &&
                  offsetof(zeltra_span_t, len) == offsetof(SW_FT_Span, len) &&
                  offsetof(zeltra_span_t, coverage) == offsetof(SW_FT_Span, coverage),
              "span layouts differ");

namespace {

// ---------------------------------------------------------------------------
// The rasterizer's callbacks and clip box, and span arrays
// ---------------------------------------------------------------------------

void generation_callback(int count, const SW_FT_Span* spans, void* user)
{
    zeltra_rle_t* rle = static_cast<zeltra_rle_t*>(user);
    if (count <= 0 || !zeltra_array_reserve(rle->spans, rle->capacity, static_cast<int64_t>(rle->size) + count))
        return;
    memcpy(rle->spans + rle->size, spans, static_cast<size_t>(count) * sizeof(zeltra_span_t));
    rle->size += count;
}

void bbox_callback(int x, int y, int w, int h, void* user)
{
    zeltra_rle_t* rle = static_cast<zeltra_rle_t*>(user);
    rle->bbox.x = x;
    rle->bbox.y = y;
    rle->bbox.w = w;
    rle->bbox.h = h;
}

// A clip rectangle in device pixels to the rasterizer's whole-pixel clip
// box, each edge truncated toward zero and cut to the 16-bit span range;
// false for a rectangle with a NaN edge, which admits nothing.
bool clip_box_from_rect(const zeltra_rect_t& clip, SW_FT_BBox* box)
{
    const double edges[4] = {clip.x, clip.y, clip.x + clip.w, clip.y + clip.h};
    SW_FT_Pos out[4];
    for (int i = 0; i < 4; ++i) {
        double v = edges[i];
        if (isnan(v))
            return false;
        v = v < -32768.0 ? -32768.0 : v > 32767.0 ? 32767.0 : v;
        out[i] = static_cast<SW_FT_Pos>(v);
    }
    box->xMin = out[0];
    box->yMin = out[1];
    box->xMax = out[2];
    box->yMax = out[3];
    return true;
}

// Whether spans may be appended to a record: a size within its capacity,
// and an array exactly when the capacity is not 0 (the growth rule
// reallocates it).  A record that breaks this is left as it is.
inline bool appendable(const zeltra_rle_t* rle)
{
    return rle->size >= 0 && rle->size <= rle->capacity && (rle->capacity > 0) == (rle->spans != nullptr);
}

// A fresh span array for `count` spans (none for 0); false when memory
// runs out.
bool fresh_spans(zeltra_rle_t* rle, int64_t count)
{
    int64_t capacity = zeltra_array_fresh_capacity(count);
    if (capacity == 0)
        return true;
    if (capacity > INT32_MAX)
        return false;
    rle->spans = static_cast<zeltra_span_t*>(malloc(static_cast<size_t>(capacity) * sizeof(zeltra_span_t)));
    if (!rle->spans)
        return false;
    rle->capacity = static_cast<int32_t>(capacity);
    return true;
}

} // namespace

// ---------------------------------------------------------------------------
// Span lists
// ---------------------------------------------------------------------------

zeltra_rle_t* zeltra_rle_create(void)
{
    return static_cast<zeltra_rle_t*>(calloc(1, sizeof(zeltra_rle_t)));
}

void zeltra_rle_destroy(zeltra_rle_t* rle)
{
    if (!rle)
        return;
    free(rle->spans);
    free(rle);
}

zeltra_rle_t* zeltra_rle_clone(const zeltra_rle_t* rle)
{
    if (!rle)
        return nullptr;
    zeltra_rle_t* copy = zeltra_rle_create();
    if (!copy)
        return nullptr;
    const int32_t size = zeltra_rle_readable(rle);
    if (size > 0) {
        if (!fresh_spans(copy, size)) {
            free(copy);
            return nullptr;
        }
        memcpy(copy->spans, rle->spans, static_cast<size_t>(size) * sizeof(zeltra_span_t));
        copy->size = size;
        copy->bbox = rle->bbox;
    }
    return copy;
}

void zeltra_rle_clear(zeltra_rle_t* rle)
{
    rle->size = 0;
    rle->bbox.x = rle->bbox.y = rle->bbox.w = rle->bbox.h = 0;
}

void zeltra_rle_rasterize(zeltra_rle_t* rle, const zeltra_path_t* path, const zeltra_matrix_t* matrix,
                          const zeltra_rect_t* clip, const zeltra_stroke_data_t* stroke, zeltra_fill_rule_t winding)
{
    zeltra_rle_rasterize_with(rle, path, matrix, clip, stroke, winding, nullptr);
}

namespace {

// Renders the fill (stroke null) or the stroke of `path` under `matrix`
// through `params`, whose callbacks, flags and clip box are set: the one
// road of every rasterization, so that what is drawn and what is probed
// (zeltra_rle_coverage_at) cannot disagree.
// With `rows`, the render delivers lanes to them too
// (gray_raster_render_rows).
void render_path(SW_FT_Raster_Params& params, const zeltra_path_t* path, const zeltra_matrix_t* matrix,
                 const zeltra_stroke_data_t* stroke, zeltra_fill_rule_t winding, zeltra_raster_scratch_t* scratch,
                 const gray_coverage_rows* rows = nullptr)
{
    if (stroke) {
        zeltra_scratch_scope scope(scratch);
        if (!scope.scratch)
            return;
        bool clipped = false;
        const SW_FT_BBox* box = (params.flags & SW_FT_RASTER_FLAG_CLIP) ? &params.clip_box : nullptr;
        SW_FT_Outline* outline = zeltra_rle_stroke_outline(scope.scratch, path, matrix, stroke, box, &clipped);
        if (!outline) {
            if (clipped && params.bbox_func) // the rasterizer's word for what drew nothing
                params.bbox_func(0, 0, 0, 0, params.user);
            return;
        }
        outline->flags = 0; // strokes always fill with the non-zero rule
        params.source = outline;
        gray_raster_render_rows(&params, &scope.scratch->cells, rows);
        return;
    }
    // The outline goes into the scratch when there is one, else into a
    // buffer of the call's own.
    zeltra_outline_buffer_t own;
    SW_FT_Outline* outline = sw_ft_outline_convert(scratch ? &scratch->source : &own, path, matrix);
    if (outline) {
        outline->flags = winding == zeltra_fill_rule_even_odd ? SW_FT_OUTLINE_EVEN_ODD_FILL : 0;
        params.source = outline;
        gray_raster_render_rows(&params, scratch ? &scratch->cells : nullptr, rows);
    }
    if (scratch)
        zeltra_raster_scratch_trim(scratch);
}

} // namespace

void zeltra_rle_rasterize_with(zeltra_rle_t* rle, const zeltra_path_t* path, const zeltra_matrix_t* matrix,
                               const zeltra_rect_t* clip, const zeltra_stroke_data_t* stroke,
                               zeltra_fill_rule_t winding, zeltra_raster_scratch_t* scratch)
{
    if (!rle || !path || !appendable(rle))
        return;
    SW_FT_Raster_Params params;
    memset(&params, 0, sizeof params);
    params.flags = SW_FT_RASTER_FLAG_AA | SW_FT_RASTER_FLAG_DIRECT;
    params.span_func = generation_callback;
    params.bbox_func = bbox_callback;
    params.user = rle;
    if (clip) {
        if (!clip_box_from_rect(*clip, &params.clip_box))
            return;
        params.flags |= SW_FT_RASTER_FLAG_CLIP;
    }
    render_path(params, path, matrix, stroke, winding, scratch);
}

void zeltra_rle_rasterize_rows(const zeltra_path_t* path, const zeltra_matrix_t* matrix, const zeltra_rect_t& clip,
                               const zeltra_stroke_data_t* stroke, zeltra_fill_rule_t winding,
                               zeltra_raster_scratch_t* scratch, SW_FT_SpanFunc spans,
                               const gray_coverage_rows* rows, void* user)
{
    SW_FT_Raster_Params params;
    memset(&params, 0, sizeof params);
    params.flags = SW_FT_RASTER_FLAG_AA | SW_FT_RASTER_FLAG_DIRECT | SW_FT_RASTER_FLAG_CLIP;
    params.span_func = spans;
    params.user = user;
    if (!path || !clip_box_from_rect(clip, &params.clip_box))
        return;
    render_path(params, path, matrix, stroke, winding, scratch, rows);
}

// ---------------------------------------------------------------------------
// Hit testing
// ---------------------------------------------------------------------------

namespace {

// The coverage of one pixel, found among the spans of a render clipped to
// it (which may include an empty span at the clip box's right edge).
struct pixel_probe {
    int32_t x;
    int coverage;
};

void coverage_callback(int count, const SW_FT_Span* spans, void* user)
{
    pixel_probe* probe = static_cast<pixel_probe*>(user);
    for (int i = 0; i < count; ++i)
        if (spans[i].x <= probe->x && probe->x < spans[i].x + spans[i].len)
            probe->coverage = spans[i].coverage;
}

void ignore_box(int, int, int, int, void*) {}

} // namespace

bool zeltra_user_to_pixel(const zeltra_matrix_t* matrix, double x, double y, int32_t* px, int32_t* py)
{
    if (!isfinite(x) || !isfinite(y))
        return false;
    // The mapping and truncation of a path point in the outline conversion,
    // so that the point lands in the pixel a path point there would.
    const zeltra_point_t d = zeltra_outline_map(*matrix, {x, y});
    if (isnan(d.x) || isnan(d.y))
        return false;
    // Floor division by 64 (the rasterizer's own cell arithmetic).
    const int64_t cx = static_cast<int64_t>(zeltra_outline_coord(d.x)) >> 6;
    const int64_t cy = static_cast<int64_t>(zeltra_outline_coord(d.y)) >> 6;
    // A one-pixel clip box must lie inside the span range.
    if (cx < -32768 || cx > 32766 || cy < -32768 || cy > 32766)
        return false;
    *px = static_cast<int32_t>(cx);
    *py = static_cast<int32_t>(cy);
    return true;
}

int zeltra_rle_coverage_at(const zeltra_path_t* path, const zeltra_matrix_t* matrix,
                           const zeltra_stroke_data_t* stroke, zeltra_fill_rule_t winding, int32_t px, int32_t py,
                           zeltra_raster_scratch_t* scratch)
{
    pixel_probe probe = {px, 0};
    SW_FT_Raster_Params params;
    memset(&params, 0, sizeof params);
    params.flags = SW_FT_RASTER_FLAG_AA | SW_FT_RASTER_FLAG_DIRECT | SW_FT_RASTER_FLAG_CLIP;
    params.span_func = coverage_callback;
    params.bbox_func = ignore_box;
    params.user = &probe;
    params.clip_box = {px, py, px + 1, py + 1};
    render_path(params, path, matrix, stroke, winding, scratch);
    return probe.coverage;
}

int zeltra_rle_coverage_of(const zeltra_rle_t* rle, int32_t px, int32_t py)
{
    // The first span that does not end at or before the pixel, in the
    // list's order (rows, then columns).
    const int size = rle->size > 0 ? rle->size : 0;
    int lo = 0, hi = size;
    while (lo < hi) {
        const int mid = lo + (hi - lo) / 2;
        const zeltra_span_t& s = rle->spans[mid];
        if (s.y < py || (s.y == py && s.x + s.len <= px))
            lo = mid + 1;
        else
            hi = mid;
    }
    if (lo == size)
        return 0;
    const zeltra_span_t& s = rle->spans[lo];
    return s.y == py && s.x <= px ? s.coverage : 0;
}

namespace {

// The product of a and b into `out` (neither of them), whose array is
// reused: it holds the spans, `size` and `bbox` of the intersection.
void intersection_into(const zeltra_rle_t* a, const zeltra_rle_t* b, zeltra_rle_t* out)
{
    out->size = 0;
    out->bbox.x = out->bbox.y = out->bbox.w = out->bbox.h = 0;
    const int a_size = zeltra_rle_readable(a), b_size = zeltra_rle_readable(b);
    const zeltra_span_t* sa = a_size > 0 ? a->spans : nullptr;
    const zeltra_span_t* sb = b_size > 0 ? b->spans : nullptr;
    int ia = 0, ib = 0;
    while (ia < a_size && ib < b_size) {
        const zeltra_span_t& p = sa[ia];
        const zeltra_span_t& q = sb[ib];
        if (q.y > p.y) {
            ++ia;
            continue;
        }
        if (q.y < p.y) {
            ++ib;
            continue;
        }
        const int p_end = p.x + p.len, q_end = q.x + q.len;
        if (q_end < p.x) {
            ++ib;
            continue;
        }
        if (p_end < q.x) {
            ++ia;
            continue;
        }
        const int x0 = p.x > q.x ? p.x : q.x;
        const int x1 = p_end < q_end ? p_end : q_end;
        if (x1 != x0 && zeltra_array_reserve(out->spans, out->capacity, int64_t(out->size) + 1)) {
            const int c = p.coverage * q.coverage;
            zeltra_span_t& span = out->spans[out->size++];
            span.x = static_cast<int16_t>(x0);
            span.y = p.y;
            span.len = static_cast<uint16_t>(x1 - x0);
            span.coverage = static_cast<uint8_t>((c + (c >> 8) + 128) >> 8);
        }
        if (p_end >= q_end)
            ++ib;
        else
            ++ia;
    }

    if (out->size > 0) {
        const zeltra_span_t* s = out->spans;
        int x_min = s[0].x, x_max = s[0].x + s[0].len;
        for (int i = 0; i < out->size; ++i) {
            if (s[i].x < x_min)
                x_min = s[i].x;
            if (s[i].x + s[i].len > x_max)
                x_max = s[i].x + s[i].len;
        }
        out->bbox.x = x_min;
        out->bbox.y = s[0].y;
        out->bbox.w = x_max - x_min;
        out->bbox.h = s[out->size - 1].y - s[0].y + 1;
    }
}

// Copies the product `t` over `rle`, which first grows as if `t` were
// appended; a list that cannot grow becomes empty rather than wrong.
void intersect_from(zeltra_rle_t* rle, const zeltra_rle_t* t)
{
    if (zeltra_array_reserve(rle->spans, rle->capacity, int64_t(rle->size) + t->size) ||
        zeltra_array_reserve(rle->spans, rle->capacity, t->size)) {
        if (t->size > 0)
            memcpy(rle->spans, t->spans, static_cast<size_t>(t->size) * sizeof(zeltra_span_t));
        rle->size = t->size;
        rle->bbox = t->bbox;
    } else {
        zeltra_rle_clear(rle);
    }
}

} // namespace

zeltra_rle_t* zeltra_rle_intersection(const zeltra_rle_t* a, const zeltra_rle_t* b)
{
    zeltra_rle_t* result = zeltra_rle_create();
    if (!result)
        return nullptr;
    const int a_size = zeltra_rle_readable(a), b_size = zeltra_rle_readable(b);
    if (!fresh_spans(result, a_size > b_size ? a_size : b_size)) {
        free(result);
        return nullptr;
    }
    intersection_into(a, b, result);
    return result;
}

void zeltra_rle_intersect(zeltra_rle_t* rle, const zeltra_rle_t* clip)
{
    zeltra_rle_intersect_with(rle, clip, nullptr);
}

void zeltra_rle_intersect_with(zeltra_rle_t* rle, const zeltra_rle_t* clip, zeltra_raster_scratch_t* scratch)
{
    if (!rle || !clip || !appendable(rle))
        return;
    if (scratch) {
        intersection_into(rle, clip, &scratch->product);
        intersect_from(rle, &scratch->product);
        zeltra_raster_scratch_trim(scratch);
        return;
    }
    zeltra_rle_t* t = zeltra_rle_intersection(rle, clip);
    if (!t)
        return;
    intersect_from(rle, t);
    zeltra_rle_destroy(t);
}
