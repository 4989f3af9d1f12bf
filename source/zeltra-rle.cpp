// zeltra-rle.cpp - span lists, the conversion of paths into the
// fixed-point outlines that the rasterizer and the stroker read (and of
// stroke outlines back into paths), and the coverage of single pixels that
// hit testing asks for.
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

// Largest magnitude of a 26.6 outline coordinate: 2^29 units, 2^23 (about
// eight million) pixels, far beyond any surface and the 16-bit span range,
// so that lines running far off the surface keep their direction.  Below it
// no integer stage overflows on any target: the rasterizer's 24.8 values
// reach 2^31 inside its 64-bit arithmetic, and the stroker's differences of
// two points stay within 2^30, which leaves the other half of a 32-bit
// SW_FT_Pos for the offsets by the pen radius.  The same limit on every
// target keeps their outlines, and so their spans, identical.
constexpr double OUTLINE_COORD_LIMIT = 536870912.0; // 2^29

// A path point in device pixels to 26.6, truncated toward zero.
inline SW_FT_Pos to_outline_coord(double v)
{
    double units = v * 64.0;
    if (units > OUTLINE_COORD_LIMIT)
        units = OUTLINE_COORD_LIMIT;
    else if (units < -OUTLINE_COORD_LIMIT)
        units = -OUTLINE_COORD_LIMIT;
    return static_cast<SW_FT_Pos>(units);
}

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

// Points and contours an outline of a path needs room for.
struct outline_size {
    int points;
    int contours;
};

// The size of the outline of `path`, worked out once per conversion.  The
// contours are counted from the elements, not taken from the path's count:
// a caller may have changed element bytes through zeltra_path_get_elements.
outline_size outline_counts(const zeltra_path_t* path)
{
    const zeltra_path_element_t* elements = path->elements.data;
    const int element_count = elements ? path->elements.size : 0;
    int64_t c = 0;
    for (int i = 0; i < element_count; ++i)
        c += elements[i] == zeltra_path_element_move_to;
    // A path that starts drawing before any move_to has one contour more.
    if (element_count > 0 && elements[0] != zeltra_path_element_move_to)
        c += 1;
    outline_size size;
    size.contours = c > INT32_MAX ? INT32_MAX : static_cast<int>(c);
    size.points = path->points.data ? path->points.size : 0;
    return size;
}

// Writes the outline of `path` mapped through `matrix` (null: identity)
// into `outline`, whose arrays hold size.points + size.contours points and
// size.contours contours (size from outline_counts).  Coordinates are
// clamped to the outline range; a path with a NaN coordinate after mapping
// converts to an empty outline, so that nothing of it is drawn.
void sw_ft_outline_convert_into(SW_FT_Outline* outline, const zeltra_path_t* path, const zeltra_matrix_t* matrix,
                                outline_size size)
{
    static const zeltra_matrix_t identity = {1, 0, 0, 1, 0, 0};
    if (!matrix)
        matrix = &identity;
    const zeltra_path_element_t* elements = path->elements.data;
    const int element_count = elements ? path->elements.size : 0;
    const zeltra_point_t* path_points = path->points.data;
    const int path_point_count = size.points;
    const int64_t contours = size.contours;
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

    static bool fits(outline_size size) { return size.points <= kPoints && size.contours <= kContours; }

    // The outline of `path`, of that size; null when memory runs out.
    SW_FT_Outline* convert(const zeltra_path_t* path, const zeltra_matrix_t* matrix, outline_size size)
    {
        SW_FT_Outline* o = &outline;
        if (fits(size)) {
            memset(o, 0, sizeof *o);
            o->points = points;
            o->tags = tags;
            o->contour_ends = ends;
            o->contour_open = open;
        } else {
            o = heap = sw_ft_outline_create(size.points, size.contours);
            if (!o)
                return nullptr;
        }
        sw_ft_outline_convert_into(o, path, matrix, size);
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

// Outline arrays that grow by the library's rule and are kept for reuse.
struct outline_buffer {
    SW_FT_Outline outline;
    int32_t point_capacity, tag_capacity, end_capacity, open_capacity;

    // Room for `points` + `contours` points and `contours` contours, with
    // one slot more in each array (no zero-size requests); the outline is
    // emptied.  False when memory runs out.
    bool prepare(int64_t points, int64_t contours)
    {
        const int64_t slots = points + contours + 1;
        if (!zeltra_array_reserve(outline.points, point_capacity, slots) ||
            !zeltra_array_reserve(outline.tags, tag_capacity, slots) ||
            !zeltra_array_reserve(outline.contour_ends, end_capacity, contours + 1) ||
            !zeltra_array_reserve(outline.contour_open, open_capacity, contours + 1))
            return false;
        outline.point_count = 0;
        outline.contour_count = 0;
        outline.flags = 0;
        return true;
    }
    void release()
    {
        free(outline.points);
        free(outline.tags);
        free(outline.contour_ends);
        free(outline.contour_open);
        memset(this, 0, sizeof *this);
    }
};

} // namespace

struct zeltra_raster_scratch_t {
    SW_FT_Stroker* stroker;
    outline_buffer source; // the path in device space
    outline_buffer stroke; // the stroker's result
    zeltra_path_t flat;    // the dasher's flattened copy ...
    zeltra_path_t dashed;  // ... and its dashes
    zeltra_rle_t product;  // a span list times the clip region
    gray_kept_blocks cells; // the rasterizer's cell blocks
};

namespace {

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

// Converts `path`, of that size, into `buffer`; null when memory runs out.
SW_FT_Outline* convert_into_buffer(outline_buffer& buffer, const zeltra_path_t* path, const zeltra_matrix_t* matrix,
                                   outline_size size)
{
    if (!buffer.prepare(size.points, size.contours))
        return nullptr;
    sw_ft_outline_convert_into(&buffer.outline, path, matrix, size);
    return &buffer.outline;
}

// The outline of the stroke of `path` (dashed first when `stroke` has a
// pattern), in device space, in the scratch's storage; null when there is
// nothing to draw.  A stroke the stroker cannot finish (out of memory)
// draws nothing rather than a part of itself.
SW_FT_Outline* zeltra_rle_stroke_outline(zeltra_raster_scratch_t* scratch, const zeltra_path_t* path,
                                         const zeltra_matrix_t* matrix, const zeltra_stroke_data_t* stroke)
{
    static const zeltra_matrix_t identity = {1, 0, 0, 1, 0, 0};
    if (!matrix)
        matrix = &identity;
    const SW_FT_Fixed radius = stroke_radius(stroke->width, matrix);
    if (radius == 0)
        return nullptr;

    // Dashes are cut in user space, so their lengths scale with the matrix.
    if (stroke->dash)
        path = zeltra_dash_path_into(stroke->dash, path, &scratch->flat, &scratch->dashed);
    SW_FT_Outline* source = convert_into_buffer(scratch->source, path, matrix, outline_counts(path));
    if (!source)
        return nullptr;

    if (!scratch->stroker)
        SW_FT_Stroker_New(&scratch->stroker);
    SW_FT_Stroker* stroker = scratch->stroker;
    if (!stroker)
        return nullptr;
    SW_FT_Stroker_Set(stroker, radius, stroke_line_cap(stroke->cap), stroke_line_join(stroke->join),
                      stroke_miter_limit(stroke->miter_limit, radius));
    if (SW_FT_Stroker_ParseOutline(stroker, source) != 0)
        return nullptr;
    SW_FT_UInt points = 0, contours = 0;
    SW_FT_Stroker_GetCounts(stroker, &points, &contours);
    if (uint64_t(points) + contours > INT32_MAX || !scratch->stroke.prepare(points, contours))
        return nullptr;
    SW_FT_Stroker_Export(stroker, &scratch->stroke.outline);
    return &scratch->stroke.outline;
}

// At the end of the call: frees a scratch of the call's own, or trims the
// canvas's.
struct scratch_scope {
    zeltra_raster_scratch_t* scratch = nullptr;
    bool owned = false;
    scratch_scope() = default;
    // The caller's scratch, or (for null) one of the call's own; `scratch`
    // stays null when memory runs out.
    explicit scratch_scope(zeltra_raster_scratch_t* given) : scratch(given), owned(!given)
    {
        if (!given)
            scratch = zeltra_raster_scratch_create();
    }
    scratch_scope(const scratch_scope&) = delete;
    scratch_scope& operator=(const scratch_scope&) = delete;
    ~scratch_scope()
    {
        if (owned)
            zeltra_raster_scratch_destroy(scratch);
        else if (scratch)
            scratch_trim(scratch);
    }
};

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
    gray_kept_blocks_release(&scratch->cells);
    free(scratch);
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
void render_path(SW_FT_Raster_Params& params, const zeltra_path_t* path, const zeltra_matrix_t* matrix,
                 const zeltra_stroke_data_t* stroke, zeltra_fill_rule_t winding, zeltra_raster_scratch_t* scratch)
{
    if (stroke) {
        scratch_scope scope(scratch);
        if (!scope.scratch)
            return;
        SW_FT_Outline* outline = zeltra_rle_stroke_outline(scope.scratch, path, matrix, stroke);
        if (!outline)
            return;
        outline->flags = 0; // strokes always fill with the non-zero rule
        params.source = outline;
        gray_raster_render_kept(&params, &scope.scratch->cells);
        return;
    }
    // Small paths convert on the stack, larger ones into the scratch when
    // there is one.
    outline_storage storage;
    scratch_scope scope;
    scope.scratch = scratch;
    const outline_size size = outline_counts(path);
    SW_FT_Outline* outline = scratch && !outline_storage::fits(size)
                                 ? convert_into_buffer(scratch->source, path, matrix, size)
                                 : storage.convert(path, matrix, size);
    if (!outline)
        return;
    outline->flags = winding == zeltra_fill_rule_even_odd ? SW_FT_OUTLINE_EVEN_ODD_FILL : 0;
    params.source = outline;
    gray_raster_render_kept(&params, scratch ? &scratch->cells : nullptr);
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
    const zeltra_matrix_t& m = *matrix;
    const double dx = m.m00 * x + m.m01 * y + m.m02;
    const double dy = m.m10 * x + m.m11 * y + m.m12;
    if (isnan(dx) || isnan(dy))
        return false;
    // Floor division by 64 (the rasterizer's own cell arithmetic).
    const int64_t cx = static_cast<int64_t>(to_outline_coord(dx)) >> 6;
    const int64_t cy = static_cast<int64_t>(to_outline_coord(dy)) >> 6;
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

// ---------------------------------------------------------------------------
// Stroke outlines back in user space
// ---------------------------------------------------------------------------

namespace {

// The outline point a user point converts to under `m`: the conversion's
// own arithmetic (sw_ft_outline_convert_into).
inline SW_FT_Vector outline_point(const zeltra_matrix_t& m, const zeltra_point_t& u)
{
    return {to_outline_coord(m.m00 * u.x + m.m01 * u.y + m.m02), to_outline_coord(m.m10 * u.x + m.m11 * u.y + m.m12)};
}

// A user point that converts back to the 26.6 device point v under `m`
// (`inverse` is its inverse).  The exact image of v is tried first; when
// rounding in the two matrices moves it off v (truncation turns 639.99999
// units into 639), the image of the middle of v's unit is taken, which
// survives any rounding below half a unit.  Past that (a matrix close to
// singular, points near the outline limit) the point stays off by the
// rounding.
zeltra_point_t user_point(const zeltra_matrix_t& m, const zeltra_matrix_t& inverse, SW_FT_Vector v)
{
    auto unmap = [&](double x, double y) {
        zeltra_point_t u;
        u.x = inverse.m00 * x + inverse.m01 * y + inverse.m02;
        u.y = inverse.m10 * x + inverse.m11 * y + inverse.m12;
        return u;
    };
    zeltra_point_t u = unmap(v.x / 64.0, v.y / 64.0);
    SW_FT_Vector back = outline_point(m, u);
    if (back.x == v.x && back.y == v.y)
        return u;
    // Truncation toward zero keeps [v, v + 1) for v > 0, (v - 1, v] for
    // v < 0 and (-1, 1) for 0: the middle is half a unit away from zero.
    auto middle = [](SW_FT_Pos c) { return c > 0 ? c + 0.5 : c < 0 ? c - 0.5 : 0.0; };
    return unmap(middle(v.x) / 64.0, middle(v.y) / 64.0);
}

// Appends the contours of a stroke outline (on-curve points and pairs of
// cubic controls, each contour starting on the curve, as the stroker
// exports them) to `out` in user space, each as a closed contour; false for
// anything else.
bool append_outline(zeltra_path_t* out, const SW_FT_Outline& outline, const zeltra_matrix_t& m,
                    const zeltra_matrix_t& inverse)
{
    if (!out->elements.grow(int64_t(outline.point_count) + outline.contour_count) ||
        !out->points.grow(int64_t(outline.point_count) + outline.contour_count))
        return false;
    int first = 0;
    for (int c = 0; c < outline.contour_count; ++c) {
        const int last = outline.contour_ends[c];
        if ((outline.tags[first] & 3) != SW_FT_CURVE_TAG_ON)
            return false;
        const zeltra_point_t start = user_point(m, inverse, outline.points[first]);
        zeltra_path_move_to(out, start.x, start.y);
        for (int i = first + 1; i <= last;) {
            const int tag = outline.tags[i] & 3;
            if (tag == SW_FT_CURVE_TAG_ON) {
                const zeltra_point_t p = user_point(m, inverse, outline.points[i]);
                zeltra_path_line_to(out, p.x, p.y);
                i += 1;
                continue;
            }
            if (tag == SW_FT_CURVE_TAG_CONIC || i + 1 > last || (outline.tags[i + 1] & 3) < SW_FT_CURVE_TAG_CUBIC)
                return false;
            const zeltra_point_t c1 = user_point(m, inverse, outline.points[i]);
            const zeltra_point_t c2 = user_point(m, inverse, outline.points[i + 1]);
            // A cubic whose end lies past the contour's last point ends at
            // its start, as the rasterizer reads it.
            const zeltra_point_t end = i + 2 <= last ? user_point(m, inverse, outline.points[i + 2]) : start;
            zeltra_path_cubic_to(out, c1.x, c1.y, c2.x, c2.y, end.x, end.y);
            i += 3;
        }
        zeltra_path_close(out);
        first = last + 1;
    }
    return true;
}

} // namespace

void zeltra_rle_stroke_to_path(zeltra_path_t* out, const zeltra_path_t* path, const zeltra_matrix_t* matrix,
                               const zeltra_stroke_data_t* stroke, zeltra_raster_scratch_t* scratch)
{
    static const zeltra_matrix_t identity = {1, 0, 0, 1, 0, 0};
    const zeltra_matrix_t& m = matrix ? *matrix : identity;
    zeltra_matrix_t inverse = m;
    scratch_scope scope(scratch);
    // `out` may be `path`: it is emptied only once the outline is made.
    const SW_FT_Outline* outline = nullptr;
    if (zeltra_matrix_invert(&inverse) && scope.scratch)
        outline = zeltra_rle_stroke_outline(scope.scratch, path, &m, stroke);
    zeltra_path_clear(out);
    if (outline && !append_outline(out, *outline, m, inverse))
        zeltra_path_clear(out);
}

zeltra_path_t* zeltra_path_stroke_to_path(const zeltra_path_t* path, const zeltra_stroke_data_t* stroke,
                                          const zeltra_matrix_t* matrix)
{
    if (!path || !stroke)
        return nullptr;
    zeltra_path_t* out = zeltra_path_create();
    if (out)
        zeltra_rle_stroke_to_path(out, path, matrix, stroke, nullptr);
    return out;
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
