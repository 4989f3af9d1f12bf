// zeltra-stroke.cpp - the stroke route: the pen of a stroke (radius,
// miter limit, caps and joins) from the state's stroke data and matrix, the
// outline of a stroke from the stroker, and that outline mapped back into a
// path in user space.
#include "zeltra-private.h"

#include <math.h>

namespace {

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
// (sqrt 2, sqrt 2) halved.  That is the scale itself for a uniform scale
// or a rotation, and the root mean square of the two for a scale (sx, sy);
// the pen stays round under every matrix.  Both points are mapped with the
// translation and the products are taken in this order, which the radius
// (and so the pixels) depends on: a translation can round it down by one
// unit.  0 when the stroke has no area (width 0, negative or below 1/64
// pixel after scaling) or its radius is NaN or beyond the limit.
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
SW_FT_Stroker_LineCap stroke_line_cap(int32_t cap)
{
    return cap == zeltra_line_cap_round    ? SW_FT_STROKER_LINECAP_ROUND
           : cap == zeltra_line_cap_square ? SW_FT_STROKER_LINECAP_SQUARE
                                           : SW_FT_STROKER_LINECAP_BUTT;
}

SW_FT_Stroker_LineJoin stroke_line_join(int32_t join)
{
    return join == zeltra_line_join_round   ? SW_FT_STROKER_LINEJOIN_ROUND
           : join == zeltra_line_join_bevel ? SW_FT_STROKER_LINEJOIN_BEVEL
                                            : SW_FT_STROKER_LINEJOIN_MITER_FIXED;
}

} // namespace

namespace {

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
    SW_FT_Outline* source = sw_ft_outline_convert(&scratch->source, path, matrix);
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

} // namespace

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

// ---------------------------------------------------------------------------
// Stroke outlines back in user space
// ---------------------------------------------------------------------------

namespace {

// The outline point a user point converts to under `m`: the conversion's
// own arithmetic (sw_ft_outline_convert).  False where the point maps to
// NaN, which converts to no outline point at all.
inline bool outline_point(const zeltra_matrix_t& m, const zeltra_point_t& u, SW_FT_Vector* v)
{
    const zeltra_point_t d = zeltra_outline_map(m, u);
    if (isnan(d.x) || isnan(d.y))
        return false;
    *v = {zeltra_outline_coord(d.x), zeltra_outline_coord(d.y)};
    return true;
}

// A user point that converts back to the 26.6 device point v under `m`
// (`inverse` is its inverse).  The exact image of v is tried first; when
// rounding in the two matrices moves it off v (truncation turns 639.99999
// units into 639), the image of the middle of v's unit is taken, which
// survives any rounding below half a unit.  Past that (a matrix close to
// singular, points near the outline limit) the point stays off by the
// rounding; where the two matrices overflow and the image maps back to
// NaN, it is the image as it is.
zeltra_point_t user_point(const zeltra_matrix_t& m, const zeltra_matrix_t& inverse, SW_FT_Vector v)
{
    auto unmap = [&](double x, double y) {
        zeltra_point_t u;
        u.x = inverse.m00 * x + inverse.m01 * y + inverse.m02;
        u.y = inverse.m10 * x + inverse.m11 * y + inverse.m12;
        return u;
    };
    zeltra_point_t u = unmap(v.x / 64.0, v.y / 64.0);
    SW_FT_Vector back;
    if (!outline_point(m, u, &back) || (back.x == v.x && back.y == v.y))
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
    zeltra_scratch_scope scope(scratch);
    // `out` may be `path`: it is emptied only once the outline is made.
    // Every dash is kept: the box is the whole range of outline points.
    constexpr SW_FT_Pos kAll = SW_FT_Pos(1) << 23;
    const SW_FT_BBox everywhere = {-kAll, -kAll, kAll, kAll};
    const SW_FT_Outline* outline = nullptr;
    bool clipped = false;
    if (zeltra_matrix_invert(&inverse) && scope.scratch)
        outline = zeltra_rle_stroke_outline(scope.scratch, path, &m, stroke, &everywhere, &clipped);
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
