// zeltra-rle.cpp - span lists, and the conversion of paths into the
// fixed-point outlines that the rasterizer and the stroker read.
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
// Outlines
// ---------------------------------------------------------------------------

// A path point in device pixels to 26.6, truncated toward zero.
inline SW_FT_Pos to_outline_coord(double v) { return static_cast<SW_FT_Pos>(zeltra_outline_units(v)); }

// An outline whose arrays hold `points` + `contours` points and `contours`
// contours; null when memory runs out.
SW_FT_Outline* sw_ft_outline_create(int points, int contours)
{
    if (points < 0)
        points = 0;
    if (contours < 0)
        contours = 0;
    const uint64_t point_slots = uint64_t(points) + uint64_t(contours);
    if (point_slots + 1 > SIZE_MAX / sizeof(SW_FT_Vector) || uint64_t(contours) + 1 > SIZE_MAX / sizeof(int))
        return nullptr;
    SW_FT_Outline* outline = static_cast<SW_FT_Outline*>(calloc(1, sizeof(SW_FT_Outline)));
    if (!outline)
        return nullptr;
    // One byte more than asked, so that no array is a zero-size request.
    outline->points = static_cast<SW_FT_Vector*>(malloc(size_t(point_slots + 1) * sizeof(SW_FT_Vector)));
    outline->tags = static_cast<unsigned char*>(malloc(size_t(point_slots + 1)));
    outline->contour_ends = static_cast<int*>(malloc((static_cast<size_t>(contours) + 1) * sizeof(int)));
    outline->contour_open = static_cast<unsigned char*>(malloc(static_cast<size_t>(contours) + 1));
    if (!outline->points || !outline->tags || !outline->contour_ends || !outline->contour_open) {
        free(outline->points);
        free(outline->tags);
        free(outline->contour_ends);
        free(outline->contour_open);
        free(outline);
        return nullptr;
    }
    return outline;
}

void sw_ft_outline_destroy(SW_FT_Outline* outline)
{
    free(outline->points);
    free(outline->tags);
    free(outline->contour_ends);
    free(outline->contour_open);
    free(outline);
}

// Points and contours an outline of `path` needs room for.
void outline_counts(const zeltra_path_t* path, int* points, int* contours)
{
    const int element_count = path->elements.data ? path->elements.size : 0;
    // A path that starts drawing before any move_to has one contour more
    // than it counts.
    int64_t c = path->contours > 0 ? path->contours : 0;
    if (element_count > 0 && path->elements.data[0] != zeltra_path_element_move_to)
        c += 1;
    *contours = c > INT32_MAX ? INT32_MAX : static_cast<int>(c);
    *points = path->points.data ? path->points.size : 0;
}

// Writes the outline of `path` mapped through `matrix` (null: identity)
// into `outline`, whose arrays hold points + contours points and contours
// contours (outline_counts).  Coordinates are clamped to the outline
// range; a path with a NaN coordinate after mapping converts to an empty
// outline, so that nothing of it is drawn.
void sw_ft_outline_convert_into(SW_FT_Outline* outline, const zeltra_path_t* path, const zeltra_matrix_t* matrix)
{
    static const zeltra_matrix_t identity = {1, 0, 0, 1, 0, 0};
    if (!matrix)
        matrix = &identity;
    const zeltra_path_element_t* elements = path->elements.data;
    const int element_count = elements ? path->elements.size : 0;
    const zeltra_point_t* path_points = path->points.data;
    int path_point_count, contour_count;
    outline_counts(path, &path_point_count, &contour_count);
    const int64_t contours = contour_count;
    outline->point_count = 0;
    outline->contour_count = 0;
    outline->flags = 0;
    const int64_t point_capacity = static_cast<int64_t>(path_point_count) + contours;
    const int64_t contour_capacity = contours;
    if (contour_capacity > 0)
        outline->contour_open[0] = 1; // for a contour begun without a move_to

    SW_FT_Vector* points = outline->points;
    unsigned char* tags = outline->tags;
    int* ends = outline->contour_ends;
    unsigned char* open = outline->contour_open;
    int cursor = 0;
    bool has_nan = false;
    bool full = false; // the path's counts disagree with its elements

    // zeltra_matrix_map's arithmetic, inline.
    const zeltra_matrix_t m = *matrix;
    auto store = [&](unsigned char tag) {
        const zeltra_point_t& q = path_points[cursor++];
        zeltra_point_t p;
        p.x = m.m00 * q.x + m.m01 * q.y + m.m02;
        p.y = m.m10 * q.x + m.m11 * q.y + m.m12;
        if (isnan(p.x) || isnan(p.y)) {
            has_nan = true;
            p.x = p.y = 0.0;
        }
        points[outline->point_count] = {to_outline_coord(p.x), to_outline_coord(p.y)};
        tags[outline->point_count] = tag;
        outline->point_count++;
    };
    auto end_contour = [&]() {
        if (outline->contour_count >= contour_capacity) {
            full = true;
            return;
        }
        ends[outline->contour_count] = outline->point_count - 1;
        outline->contour_count++;
    };

    for (int i = 0; i < element_count && !full; ++i) {
        const int remaining = path_point_count - cursor;
        switch (elements[i]) {
        case zeltra_path_element_move_to:
            if (remaining < 1 || outline->point_count >= point_capacity) {
                full = true;
                break;
            }
            if (outline->point_count != 0)
                end_contour();
            if (full || outline->contour_count >= contour_capacity) {
                full = true;
                break;
            }
            open[outline->contour_count] = 1;
            store(SW_FT_CURVE_TAG_ON);
            break;
        case zeltra_path_element_line_to:
            if (remaining < 1 || outline->point_count >= point_capacity) {
                full = true;
                break;
            }
            store(SW_FT_CURVE_TAG_ON);
            break;
        case zeltra_path_element_cubic_to:
            if (remaining < 3 || outline->point_count + 3 > point_capacity) {
                full = true;
                break;
            }
            store(SW_FT_CURVE_TAG_CUBIC);
            store(SW_FT_CURVE_TAG_CUBIC);
            store(SW_FT_CURVE_TAG_ON);
            break;
        case zeltra_path_element_close: {
            if (remaining < 1 || outline->contour_count >= contour_capacity) {
                full = true;
                break;
            }
            cursor++; // the close's own point is a copy of the start: skipped
            open[outline->contour_count] = 0;
            const int first = outline->contour_count == 0 ? 0 : ends[outline->contour_count - 1] + 1;
            if (first != outline->point_count) {
                if (outline->point_count >= point_capacity) {
                    full = true;
                    break;
                }
                points[outline->point_count] = points[first];
                tags[outline->point_count] = SW_FT_CURVE_TAG_ON;
                outline->point_count++;
            }
            break;
        }
        default:
            break;
        }
    }
    if (outline->point_count != 0)
        end_contour();
    // Points after the last contour end (a path whose counts disagree with
    // its elements) belong to no contour.
    if (outline->contour_count > 0)
        outline->point_count = ends[outline->contour_count - 1] + 1;
    else
        outline->point_count = 0;
    if (has_nan) {
        outline->point_count = 0;
        outline->contour_count = 0;
    }
}

// Storage for the outline of one fill: small paths (most of them) fit in
// the record itself, larger ones take arrays from the heap for the call.
struct outline_storage {
    static constexpr int kPoints = 64, kContours = 8;
    SW_FT_Outline outline;
    SW_FT_Outline* heap = nullptr;
    SW_FT_Vector points[kPoints + kContours + 1];
    unsigned char tags[kPoints + kContours + 1];
    int ends[kContours + 1];
    unsigned char open[kContours + 1];

    outline_storage() = default;
    outline_storage(const outline_storage&) = delete;
    outline_storage& operator=(const outline_storage&) = delete;
    ~outline_storage()
    {
        if (heap)
            sw_ft_outline_destroy(heap);
    }

    static bool fits(const zeltra_path_t* path)
    {
        int point_count, contour_count;
        outline_counts(path, &point_count, &contour_count);
        return point_count <= kPoints && contour_count <= kContours;
    }

    // The outline of `path`; null when memory runs out.
    SW_FT_Outline* convert(const zeltra_path_t* path, const zeltra_matrix_t* matrix)
    {
        int point_count, contour_count;
        outline_counts(path, &point_count, &contour_count);
        SW_FT_Outline* o = &outline;
        if (point_count <= kPoints && contour_count <= kContours) {
            memset(o, 0, sizeof *o);
            o->points = points;
            o->tags = tags;
            o->contour_ends = ends;
            o->contour_open = open;
        } else {
            o = heap = sw_ft_outline_create(point_count, contour_count);
            if (!o)
                return nullptr;
        }
        sw_ft_outline_convert_into(o, path, matrix);
        return o;
    }
};


// ---------------------------------------------------------------------------
// Rasterizer callbacks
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

// ---------------------------------------------------------------------------
// Stroke route
// ---------------------------------------------------------------------------

// Largest pen radius, 26.6: 2^28 units, 2^22 (about four million) pixels.
// Outline points lie within +-2^29 units, so a point plus the radius, and
// every cap and round join around it, stays within 32 bits on every target.
// A wider pen (or a non-finite one) draws nothing.
constexpr double STROKE_RADIUS_LIMIT = 268435456.0; // 2^28

// Largest miter limit the stroker holds: the top of the 16.16 range of a
// 32-bit SW_FT_Fixed.
constexpr double STROKE_MITER_LIMIT = 2147483647.0; // 0x7FFFFFFF

// Radius of the round pen in 26.6 device units: half the width times the
// pen scale of the matrix, the distance between the images of (0, 0) and
// (sqrt 2, sqrt 2) halved, so the pen keeps its area under non-uniform
// scales and shears.  0 when the stroke has no area (width 0, negative or
// below 1/64 pixel after scaling) or its radius is NaN or beyond the limit.
SW_FT_Fixed stroke_radius(double width, const zeltra_matrix_t* matrix)
{
    const zeltra_point_t origin = {0.0, 0.0};
    const zeltra_point_t diagonal = {1.4142135623730951, 1.4142135623730951};
    zeltra_point_t a, b;
    zeltra_matrix_map_point(matrix, &origin, &a);
    zeltra_matrix_map_point(matrix, &diagonal, &b);
    const double dx = b.x - a.x;
    const double dy = b.y - a.y;
    const double d = sqrt(dx * dx + dy * dy);
    const double radius = ((width * 0.5) * (d * 0.5)) * 64.0;
    if (!(radius >= 1.0 && radius <= STROKE_RADIUS_LIMIT))
        return 0;
    return static_cast<SW_FT_Fixed>(radius);
}

// The miter limit in 16.16, truncated; NaN and limits below 1 give 1 (the
// stroker's own floor), limits beyond the 16.16 range saturate.  A miter
// tip lies at most radius times the limit from its corner, so the limit is
// also held to 2^30 / radius: with outline points within 2^29 every tip
// stays inside 32 bits on every target (corners beyond it are bevelled).
// For pens up to 1024 pixels wide (radius 2^15) that bound lies above the
// 16.16 range itself and changes nothing.
SW_FT_Fixed stroke_miter_limit(double limit, SW_FT_Fixed radius)
{
    const double fixed = limit * 65536.0;
    SW_FT_Fixed miter;
    if (!(fixed >= 65536.0))
        miter = 0x10000;
    else if (fixed >= STROKE_MITER_LIMIT)
        miter = 0x7FFFFFFF;
    else
        miter = static_cast<SW_FT_Fixed>(fixed);
    const int64_t reach = (int64_t(1) << 46) / radius; // 2^30 / radius in 16.16
    return miter < reach ? miter : static_cast<SW_FT_Fixed>(reach);
}

// Canvas caps and joins to the stroker's; unknown values are butt caps and
// miter joins that fall back to a bevel beyond the limit.
SW_FT_Stroker_LineCap stroke_line_cap(zeltra_line_cap_t cap)
{
    if (cap == zeltra_line_cap_round)
        return SW_FT_STROKER_LINECAP_ROUND;
    if (cap == zeltra_line_cap_square)
        return SW_FT_STROKER_LINECAP_SQUARE;
    return SW_FT_STROKER_LINECAP_BUTT;
}

SW_FT_Stroker_LineJoin stroke_line_join(zeltra_line_join_t join)
{
    if (join == zeltra_line_join_round)
        return SW_FT_STROKER_LINEJOIN_ROUND;
    if (join == zeltra_line_join_bevel)
        return SW_FT_STROKER_LINEJOIN_BEVEL;
    return SW_FT_STROKER_LINEJOIN_MITER_FIXED;
}

// Storage grown beyond this many points (or spans) is given back at the end
// of the call, so that one huge path does not pin memory for the canvas's
// life.
constexpr uint32_t kScratchKeepPoints = 1u << 14;

void path_release(zeltra_path_t& path)
{
    path.elements.release();
    path.points.release();
}

void scratch_trim(zeltra_raster_scratch_t* scratch)
{
    if (scratch->stroker && (scratch->stroker->borders[0].max_points > kScratchKeepPoints ||
                             scratch->stroker->borders[1].max_points > kScratchKeepPoints)) {
        SW_FT_Stroker_Done(scratch->stroker);
        scratch->stroker = nullptr;
    }
    if (uint32_t(scratch->source.point_capacity) > kScratchKeepPoints)
        scratch->source.release();
    if (uint32_t(scratch->stroke.point_capacity) > kScratchKeepPoints)
        scratch->stroke.release();
    if (uint32_t(scratch->flat.points.capacity) > kScratchKeepPoints)
        path_release(scratch->flat);
    if (uint32_t(scratch->dashed.points.capacity) > kScratchKeepPoints)
        path_release(scratch->dashed);
}

// Converts `path` into `buffer`; null when memory runs out.
SW_FT_Outline* convert_into_buffer(zeltra_outline_buffer_t& buffer, const zeltra_path_t* path,
                                   const zeltra_matrix_t* matrix)
{
    int points, contours;
    outline_counts(path, &points, &contours);
    if (!buffer.prepare(points, contours))
        return nullptr;
    sw_ft_outline_convert_into(&buffer.outline, path, matrix);
    return &buffer.outline;
}

// How far the outline of a stroke reaches from its path, in 26.6 units:
// a miter tip lies within the limit times the radius of its corner, the
// corners of square caps within sqrt 2 times it and the cubics of round
// caps and joins within 1.15 times it, so 1.5 covers the last two; a pixel
// more covers the truncation of points to 26.6 and the rounding of the
// stroker's offsets.
double stroke_reach(SW_FT_Fixed radius, SW_FT_Stroker_LineJoin join, SW_FT_Fixed miter)
{
    const double limit = miter / 65536.0;
    const bool mitered = join != SW_FT_STROKER_LINEJOIN_ROUND && join != SW_FT_STROKER_LINEJOIN_BEVEL;
    return double(radius) * (mitered && limit > 1.5 ? limit : 1.5) + 64.0;
}

// The stroke of `path` as it is (no dashing) into the scratch's outline;
// null when there is nothing to draw.  A stroke the stroker cannot finish
// (out of memory) draws nothing rather than a part of itself.
SW_FT_Outline* stroke_path(zeltra_raster_scratch_t* scratch, const zeltra_path_t* path, const zeltra_matrix_t* matrix,
                           SW_FT_Fixed radius, SW_FT_Stroker_LineCap cap, SW_FT_Stroker_LineJoin join,
                           SW_FT_Fixed miter)
{
    SW_FT_Outline* source = convert_into_buffer(scratch->source, path, matrix);
    if (!source)
        return nullptr;
    if (!scratch->stroker)
        SW_FT_Stroker_New(&scratch->stroker);
    SW_FT_Stroker* stroker = scratch->stroker;
    if (!stroker)
        return nullptr;
    SW_FT_Stroker_Set(stroker, radius, cap, join, miter);
    if (SW_FT_Stroker_ParseOutline(stroker, source) != 0)
        return nullptr;
    SW_FT_UInt points = 0, contours = 0;
    SW_FT_Stroker_GetCounts(stroker, &points, &contours);
    if (uint64_t(points) + contours > INT32_MAX || !scratch->stroke.prepare(points, contours))
        return nullptr;
    SW_FT_Stroker_Export(stroker, &scratch->stroke.outline);
    return &scratch->stroke.outline;
}

// Whether nothing of an outline's control box lies inside the clip box,
// in whole pixels as the rasterizer counts them: then it draws nothing.
bool outline_misses(const SW_FT_Outline* outline, const SW_FT_BBox& clip)
{
    SW_FT_BBox box;
    SW_FT_Outline_Get_CBox(outline, &box);
    const int64_t x0 = int64_t(box.xMin) >> 6, y0 = int64_t(box.yMin) >> 6;
    const int64_t x1 = (int64_t(box.xMax) + 63) >> 6, y1 = (int64_t(box.yMax) + 63) >> 6;
    return outline->point_count == 0 || x1 <= clip.xMin || x0 >= clip.xMax || y1 <= clip.yMin || y0 >= clip.yMax;
}

// The outline of the stroke of `path` (dashed first when `stroke` has a
// pattern), in device space, in the scratch's storage; null when there is
// nothing to draw.  Only spans inside `clip_box` (null: the span range)
// are drawn, so dashes that cannot reach it are left out; *clipped is set
// when they were all there was, as the rasterizer reports a box for what
// it drew nothing of.
SW_FT_Outline* zeltra_rle_stroke_outline(zeltra_raster_scratch_t* scratch, const zeltra_path_t* path,
                                         const zeltra_matrix_t* matrix, const zeltra_stroke_data_t* stroke,
                                         const SW_FT_BBox* clip_box, bool* clipped)
{
    static const zeltra_matrix_t identity = {1, 0, 0, 1, 0, 0};
    if (!matrix)
        matrix = &identity;
    const SW_FT_Fixed radius = stroke_radius(stroke->width, matrix);
    if (radius == 0)
        return nullptr;
    const SW_FT_Stroker_LineCap cap = stroke_line_cap(stroke->cap);
    const SW_FT_Stroker_LineJoin join = stroke_line_join(stroke->join);
    const SW_FT_Fixed miter = stroke_miter_limit(stroke->miter_limit, radius);
    if (!stroke->dash)
        return stroke_path(scratch, path, matrix, radius, cap, join, miter);

    // Dashes are cut in user space, so their lengths scale with the matrix.
    const SW_FT_BBox box = clip_box ? *clip_box : SW_FT_BBox{-32768, -32768, 32767, 32767}; // the span range
    const double reach = stroke_reach(radius, join, miter);
    zeltra_dash_view_t view = {*matrix, box.xMin * 64.0 - reach, box.yMin * 64.0 - reach,
                               box.xMax * 64.0 + reach, box.yMax * 64.0 + reach, 0};
    if (zeltra_dash_path_beside_view(path, &view)) {
        // No dash and no flattened copy can reach the clip box, which
        // leaves the stroke of the path as it is, the route of curves too
        // large to flatten.  When the path has no curves, or that stroke
        // misses the box too, nothing is drawn whichever route the dasher
        // would take: nothing is flattened or dashed.
        bool curves = false;
        for (int32_t i = 0; i < path->elements.size && !curves; ++i)
            curves = path->elements.data[i] == zeltra_path_element_cubic_to;
        SW_FT_Outline* outline = curves ? stroke_path(scratch, path, matrix, radius, cap, join, miter) : nullptr;
        if (!curves || (outline && outline_misses(outline, box))) {
            *clipped = true;
            return nullptr;
        }
    }
    path = zeltra_dash_path_into(stroke->dash, path, &scratch->flat, &scratch->dashed, &view);
    if (path == &scratch->dashed && scratch->dashed.elements.size == 0 && view.dropped > 0) {
        *clipped = true;
        return nullptr;
    }
    return stroke_path(scratch, path, matrix, radius, cap, join, miter);
}

// At the end of the call: frees a scratch of the call's own, or trims the
// canvas's.
struct scratch_scope {
    zeltra_raster_scratch_t* scratch = nullptr;
    bool owned = false;
    ~scratch_scope()
    {
        if (owned)
            zeltra_raster_scratch_destroy(scratch);
        else if (scratch)
            scratch_trim(scratch);
    }
};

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
// Exported outline functions
// ---------------------------------------------------------------------------

int SW_FT_Outline_Check(const SW_FT_Outline* outline)
{
    if (!outline)
        return -1;
    if (outline->point_count == 0 && outline->contour_count == 0)
        return 0;
    if (outline->point_count <= 0 || outline->contour_count <= 0 || !outline->contour_ends)
        return -1;
    int previous = -1;
    for (int i = 0; i < outline->contour_count; ++i) {
        int end = outline->contour_ends[i];
        if (end <= previous || end >= outline->point_count)
            return -1;
        previous = end;
    }
    return previous == outline->point_count - 1 ? 0 : -1;
}

void SW_FT_Outline_Get_CBox(const SW_FT_Outline* outline, SW_FT_BBox* cbox)
{
    if (!outline || !cbox)
        return;
    if (outline->point_count <= 0 || !outline->points) {
        cbox->xMin = cbox->yMin = cbox->xMax = cbox->yMax = 0;
        return;
    }
    const SW_FT_Vector* p = outline->points;
    SW_FT_Pos x_min = p[0].x, x_max = p[0].x, y_min = p[0].y, y_max = p[0].y;
    for (int i = 1; i < outline->point_count; ++i) {
        if (p[i].x < x_min)
            x_min = p[i].x;
        if (p[i].x > x_max)
            x_max = p[i].x;
        if (p[i].y < y_min)
            y_min = p[i].y;
        if (p[i].y > y_max)
            y_max = p[i].y;
    }
    cbox->xMin = x_min;
    cbox->yMin = y_min;
    cbox->xMax = x_max;
    cbox->yMax = y_max;
}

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
    if (rle->size > 0) {
        if (!fresh_spans(copy, rle->size)) {
            free(copy);
            return nullptr;
        }
        memcpy(copy->spans, rle->spans, static_cast<size_t>(rle->size) * sizeof(zeltra_span_t));
    }
    copy->size = rle->size > 0 ? rle->size : 0;
    copy->bbox = rle->bbox;
    return copy;
}

void zeltra_rle_clear(zeltra_rle_t* rle)
{
    rle->size = 0;
    rle->bbox.x = rle->bbox.y = rle->bbox.w = rle->bbox.h = 0;
}

zeltra_raster_scratch_t* zeltra_raster_scratch_create(void)
{
    auto* scratch = static_cast<zeltra_raster_scratch_t*>(calloc(1, sizeof(zeltra_raster_scratch_t)));
    if (scratch) {
        scratch->flat.ref_count = 1;
        scratch->dashed.ref_count = 1;
    }
    return scratch;
}

void zeltra_raster_scratch_destroy(zeltra_raster_scratch_t* scratch)
{
    if (!scratch)
        return;
    SW_FT_Stroker_Done(scratch->stroker);
    scratch->source.release();
    scratch->stroke.release();
    path_release(scratch->flat);
    path_release(scratch->dashed);
    free(scratch->product.spans);
    free(scratch);
}

void zeltra_rle_rasterize(zeltra_rle_t* rle, const zeltra_path_t* path, const zeltra_matrix_t* matrix,
                          const zeltra_rect_t* clip, const zeltra_stroke_data_t* stroke, zeltra_fill_rule_t winding)
{
    zeltra_rle_rasterize_with(rle, path, matrix, clip, stroke, winding, nullptr);
}

void zeltra_rle_rasterize_with(zeltra_rle_t* rle, const zeltra_path_t* path, const zeltra_matrix_t* matrix,
                               const zeltra_rect_t* clip, const zeltra_stroke_data_t* stroke,
                               zeltra_fill_rule_t winding, zeltra_raster_scratch_t* scratch)
{
    if (!rle || !path)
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

    if (stroke) {
        scratch_scope scope;
        scope.scratch = scratch;
        if (!scratch) {
            scope.scratch = zeltra_raster_scratch_create();
            scope.owned = true;
            if (!scope.scratch)
                return;
        }
        bool clipped = false;
        SW_FT_Outline* outline = zeltra_rle_stroke_outline(scope.scratch, path, matrix, stroke,
                                                           clip ? &params.clip_box : nullptr, &clipped);
        if (!outline) {
            if (clipped) // the rasterizer's word for what drew nothing
                bbox_callback(0, 0, 0, 0, rle);
            return;
        }
        outline->flags = 0; // strokes always fill with the non-zero rule
        params.source = outline;
        sw_ft_grays_raster.raster_render(nullptr, &params);
        return;
    }
    // Small paths convert on the stack, larger ones into the scratch when
    // there is one.
    outline_storage storage;
    scratch_scope scope;
    scope.scratch = scratch;
    SW_FT_Outline* outline = scratch && !outline_storage::fits(path)
                                 ? convert_into_buffer(scratch->source, path, matrix)
                                 : storage.convert(path, matrix);
    if (!outline)
        return;
    outline->flags = winding == zeltra_fill_rule_even_odd ? SW_FT_OUTLINE_EVEN_ODD_FILL : 0;
    params.source = outline;
    sw_ft_grays_raster.raster_render(nullptr, &params);
}

namespace {

// The product of a and b into `out` (neither of them), whose array is
// reused: it holds the spans, `size` and `bbox` of the intersection.
void intersection_into(const zeltra_rle_t* a, const zeltra_rle_t* b, zeltra_rle_t* out)
{
    out->size = 0;
    out->bbox.x = out->bbox.y = out->bbox.w = out->bbox.h = 0;
    const int a_size = a ? a->size : 0, b_size = b ? b->size : 0;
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
        int x_min = s[0].x, x_max = 0;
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
    const int a_size = a ? a->size : 0, b_size = b ? b->size : 0;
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
    if (!rle || !clip)
        return;
    if (scratch) {
        intersection_into(rle, clip, &scratch->product);
        intersect_from(rle, &scratch->product);
        if (scratch->product.capacity > int32_t(kScratchKeepPoints)) {
            free(scratch->product.spans);
            scratch->product.spans = nullptr;
            scratch->product.capacity = 0;
        }
        return;
    }
    zeltra_rle_t* t = zeltra_rle_intersection(rle, clip);
    if (!t)
        return;
    intersect_from(rle, t);
    zeltra_rle_destroy(t);
}
