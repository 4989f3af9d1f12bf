// zeltra-private.h - the records behind the opaque handles and the few
// helpers that several modules share.  Not installed.
#ifndef ZELTRA_PRIVATE_H
#define ZELTRA_PRIVATE_H

#include "zeltra.h"
#include "sw_ft.h"

#include <stddef.h>
#include <stdint.h>
#include <stdlib.h>
#include <string.h>

// stb_truetype is compiled into zeltra-font.cpp with internal linkage; the
// other units see its declarations only for the face record.
#define STBTT_STATIC
#if defined(__GNUC__)
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wunused-function"
#endif
#include <stb_truetype.h>
#if defined(__GNUC__)
#pragma GCC diagnostic pop
#endif

// ---------------------------------------------------------------------------
// Growable arrays
//
// The one growth rule of the library (paths, span lists, gradient stops): to
// make room for `need` entries a capacity of 0 becomes 8 and then doubles
// until it suffices.  A failed reallocation keeps the old storage and reports
// false, so the caller drops the append instead of corrupting the array.
// ---------------------------------------------------------------------------

template <typename T>
inline bool zeltra_array_reserve(T*& data, int32_t& capacity, int64_t need)
{
    if (need <= capacity)
        return true;
    if (need > INT32_MAX)
        return false;
    int64_t grown = capacity > 0 ? capacity : 8;
    while (grown < need)
        grown *= 2;
    if (grown > INT32_MAX)
        grown = INT32_MAX;
    if (static_cast<uint64_t>(grown) > SIZE_MAX / sizeof(T))
        return false;
    void* block = realloc(data, static_cast<size_t>(grown) * sizeof(T));
    if (!block)
        return false;
    data = static_cast<T*>(block);
    capacity = static_cast<int32_t>(grown);
    return true;
}

// Capacity a freshly allocated array gets for `count` entries: the smallest
// 8 * 2^k that holds them (0 when there is nothing to hold).
inline int64_t zeltra_array_fresh_capacity(int64_t count)
{
    if (count <= 0)
        return 0;
    int64_t capacity = 8;
    while (capacity < count)
        capacity *= 2;
    return capacity;
}

template <typename T>
struct zeltra_array_t {
    T* data;
    int32_t size;
    int32_t capacity;

    bool reserve(int64_t need) { return zeltra_array_reserve(data, capacity, need); }
    // Room for `count` more entries.
    bool grow(int64_t count) { return reserve(static_cast<int64_t>(size) + count); }
    bool push(const T& value)
    {
        if (!grow(1))
            return false;
        data[size++] = value;
        return true;
    }
    void clear() { size = 0; }
    void release()
    {
        free(data);
        data = nullptr;
        size = 0;
        capacity = 0;
    }
};

// ---------------------------------------------------------------------------
// Reference counting, shared by every counted object: each starts with its
// int32_t ref_count, 1 at creation.  Counts are plain integers: an object is
// used from one thread at a time.
// ---------------------------------------------------------------------------

template <typename T>
inline T* zeltra_object_reference(T* object)
{
    if (object)
        ++object->ref_count;
    return object;
}

// Drops one reference; true when it was the last, so the caller frees the
// object.  Null drops nothing.
template <typename T>
inline bool zeltra_object_release(T* object)
{
    return object && --object->ref_count <= 0;
}

template <typename T>
inline int zeltra_object_reference_count(const T* object)
{
    return object ? object->ref_count : 0;
}

// ---------------------------------------------------------------------------
// Numbers
// ---------------------------------------------------------------------------

// Clamps to [0, 1]; NaN becomes 0, so no NaN ever reaches an 8-bit
// conversion.
inline double zeltra_clamp01(double v)
{
    if (!(v > 0.0))
        return 0.0;
    return v < 1.0 ? v : 1.0;
}

// ---------------------------------------------------------------------------
// Objects (opaque in the public header), fields in their fixed order
// ---------------------------------------------------------------------------

struct zeltra_surface_t {
    int32_t ref_count;
    unsigned char* data;
    int32_t owns_data;
    int32_t width;
    int32_t height;
    int32_t stride;
};

struct zeltra_path_t {
    int32_t ref_count;
    int32_t contours;
    zeltra_point_t start;
    zeltra_array_t<zeltra_path_element_t> elements;
    zeltra_array_t<zeltra_point_t> points;
};

struct zeltra_gradient_t {
    int32_t ref_count;
    zeltra_gradient_type_t type;
    zeltra_spread_method_t spread;
    zeltra_matrix_t matrix;
    double values[6];
    double opacity;
    zeltra_array_t<zeltra_gradient_stop_t> stops;
};

struct zeltra_texture_t {
    int32_t ref_count;
    zeltra_texture_type_t type;
    zeltra_surface_t* surface;
    zeltra_matrix_t matrix;
    double opacity;
};

struct zeltra_paint_t {
    int32_t ref_count;
    zeltra_paint_type_t type;
    union {
        zeltra_color_t* color;
        zeltra_gradient_t* gradient;
        zeltra_texture_t* texture;
    };
};

struct zeltra_font_data_t {
    int32_t ref_count;
    unsigned char* data;
    int32_t size;
    int32_t owns_data;
};

struct zeltra_glyph_cache_entry_t {
    int32_t codepoint;
    int32_t advance;
    int32_t x1, y1, x2, y2;
    zeltra_path_t* path;
    int32_t valid; // the entry holds `codepoint`; a fresh face matches nothing
};

struct zeltra_font_face_t {
    int32_t ref_count;
    int32_t ascent;
    int32_t descent;
    int32_t line_gap;
    int32_t x1, y1, x2, y2;
    stbtt_fontinfo info;
    zeltra_font_data_t* data;
    zeltra_glyph_cache_entry_t glyphs[256];
};

struct zeltra_font_t {
    int32_t ref_count;
    double size;
    zeltra_font_face_t* face;
};

struct zeltra_state_t {
    zeltra_rle_t* clip;
    zeltra_font_t* font;
    zeltra_paint_t* paint;
    zeltra_matrix_t matrix;
    zeltra_fill_rule_t winding;
    zeltra_stroke_data_t stroke;
    zeltra_operator_t op;
    double opacity;
    zeltra_state_t* next;
};

struct zeltra_raster_scratch_t;

struct zeltra_t {
    int32_t ref_count;
    zeltra_surface_t* surface;
    zeltra_state_t* state;
    zeltra_path_t* path;
    zeltra_rle_t* rle;
    zeltra_rle_t* bounds_rle;
    zeltra_rect_t clip_rect;
    zeltra_raster_scratch_t* raster_scratch; // made by the first drawing call
};

// ---------------------------------------------------------------------------
// Outline coordinates (zeltra-rle.cpp)
//
// Largest magnitude of a 26.6 outline coordinate: 2^29 units, 2^23 (about
// eight million) pixels, far beyond any surface and the 16-bit span range,
// so that lines running far off the surface keep their direction.  Below it
// no integer stage overflows on any target: the rasterizer's 24.8 values
// reach 2^31 inside its 64-bit arithmetic, and the stroker's differences of
// two points stay within 2^30, which leaves the other half of a 32-bit
// SW_FT_Pos for the offsets by the pen radius.  The same limit on every
// target keeps their outlines, and so their spans, identical.
// ---------------------------------------------------------------------------

constexpr double ZELTRA_OUTLINE_COORD_LIMIT = 536870912.0; // 2^29

// A device coordinate in 26.6 units within that range, before the
// truncation to an integer; NaN stays NaN.
inline double zeltra_outline_units(double v)
{
    double units = v * 64.0;
    if (units > ZELTRA_OUTLINE_COORD_LIMIT)
        units = ZELTRA_OUTLINE_COORD_LIMIT;
    else if (units < -ZELTRA_OUTLINE_COORD_LIMIT)
        units = -ZELTRA_OUTLINE_COORD_LIMIT;
    return units;
}

// ---------------------------------------------------------------------------
// Rasterization scratch (zeltra-rle.cpp): what the fills and strokes of one
// canvas keep from call to call, so that they stop allocating once it has
// grown: the stroker, the arrays of the outlines before and after stroking,
// the dasher's paths and the product of a list and the clip region.
// ---------------------------------------------------------------------------

// Outline arrays that grow by the library's rule and are kept for reuse.
struct zeltra_outline_buffer_t {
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

struct zeltra_raster_scratch_t {
    SW_FT_Stroker* stroker;
    zeltra_outline_buffer_t source; // the path in device space
    zeltra_outline_buffer_t stroke; // the stroker's result
    zeltra_path_t flat;             // the dasher's flattened copy ...
    zeltra_path_t dashed;           // ... and the dashes it hands the stroker
    zeltra_rle_t product;           // a span list times the clip region
};

zeltra_raster_scratch_t* zeltra_raster_scratch_create(void);
void zeltra_raster_scratch_destroy(zeltra_raster_scratch_t* scratch);

// zeltra_rle_rasterize and zeltra_rle_intersect with the storage of
// `scratch` (null: the call's own).
void zeltra_rle_rasterize_with(zeltra_rle_t* rle, const zeltra_path_t* path, const zeltra_matrix_t* matrix,
                               const zeltra_rect_t* clip, const zeltra_stroke_data_t* stroke,
                               zeltra_fill_rule_t winding, zeltra_raster_scratch_t* scratch);
void zeltra_rle_intersect_with(zeltra_rle_t* rle, const zeltra_rle_t* clip, zeltra_raster_scratch_t* scratch);

// ---------------------------------------------------------------------------
// Stroker (sw_ft_stroker.cpp)
// ---------------------------------------------------------------------------

// Tag bits of a border point; neither ON nor CUBIC marks a conic control.
constexpr unsigned char SW_FT_STROKE_TAG_ON = 1;    // on-curve point
constexpr unsigned char SW_FT_STROKE_TAG_CUBIC = 2; // cubic control point
constexpr unsigned char SW_FT_STROKE_TAG_BEGIN = 4; // first point of a contour
constexpr unsigned char SW_FT_STROKE_TAG_END = 8;   // last point of a contour

// One side of a stroke.
struct SW_FT_StrokeBorder {
    SW_FT_UInt num_points;
    SW_FT_UInt max_points;
    SW_FT_Vector* points;
    unsigned char* tags;
    SW_FT_Bool movable; // the last point is a straight segment's provisional end
    int32_t start;      // first point of the open contour, -1 when none is open
    SW_FT_Bool valid;   // counted and well formed: may be exported
};

struct SW_FT_StrokerRec_ {
    SW_FT_Angle angle_in;
    SW_FT_Angle angle_out;
    SW_FT_Vector center;
    SW_FT_Fixed line_length;
    SW_FT_Bool at_start;
    SW_FT_Bool subpath_open;
    SW_FT_Angle start_angle;
    SW_FT_Vector start_point;
    SW_FT_Fixed start_line_length;
    SW_FT_Bool wide_stroke_check;
    SW_FT_Stroker_LineCap line_cap;
    SW_FT_Stroker_LineJoin line_join;
    SW_FT_Stroker_LineJoin saved_line_join;
    SW_FT_Fixed miter_limit;
    SW_FT_Fixed radius;
    SW_FT_StrokeBorder borders[2];
};

// Several SW_FT_Vector_From_Polar, SW_FT_Atan2 (of each vector's x and y)
// or SW_FT_Cos at once, with the same results (sw_ft_math.cpp): the stroker
// computes its independent angles and offsets side by side.
void ft_trig_from_polar_n(int n, const SW_FT_Fixed* length, const SW_FT_Angle* angle, SW_FT_Vector* out);
void ft_trig_atan2_n(int n, const SW_FT_Vector* d, SW_FT_Angle* out);
void ft_trig_cos_n(int n, const SW_FT_Angle* angle, SW_FT_Fixed* out);
// SW_FT_Atan2 and SW_FT_Vector_Length of each vector, from one run each.
void ft_trig_atan2_length_n(int n, const SW_FT_Vector* d, SW_FT_Angle* angle, SW_FT_Fixed* length);
// One rotation of ft_trig_rotate_n: SW_FT_Vector_From_Polar(length, angle),
// or SW_FT_Vector_Unit(angle) when `unit` is set.
struct ft_trig_rotation {
    SW_FT_Fixed length;
    SW_FT_Angle angle;
    bool unit;
};
void ft_trig_rotate_n(int n, const ft_trig_rotation* r, SW_FT_Vector* out);
// Whether the directions SW_FT_Atan2 gives a and b differ by more than 90
// degrees (SW_FT_Angle_Diff), mostly without computing them.
bool ft_trig_directions_turn_back(SW_FT_Vector a, SW_FT_Vector b);

// ---------------------------------------------------------------------------
// Curve flattening (zeltra-geometry.cpp)
//
// Flattening subdivides a curve until its pieces are within a quarter unit
// of it, so the number of lines grows with the curve's size: millions for a
// curve 10^12 units across, 2^31 for one of 10^18.  A flattened copy stops
// subdividing once it holds ZELTRA_FLAT_POINT_LIMIT points (the pieces left
// become their chords) and says so in *complete; the dasher then strokes
// the path solid, curves and all.
// ---------------------------------------------------------------------------

constexpr int32_t ZELTRA_FLAT_POINT_LIMIT = 1 << 22;

zeltra_path_t* zeltra_path_flatten(const zeltra_path_t* path, bool* complete);
// The same into `copy` (cleared first, its storage reused); returns *complete.
bool zeltra_path_flatten_into(const zeltra_path_t* path, zeltra_path_t* copy);

// ---------------------------------------------------------------------------
// Dashing into storage the caller keeps (zeltra-dash.cpp): `path` is
// flattened into `flat` and dashed into `result` (both cleared first).
// Returns the path to stroke: `result`, or `flat` when the pattern is solid
// or too fine, or `path` itself when its curves are too large to flatten.
//
// With a view, only the dashes whose stroke can reach the view's box are
// put into `result`: a dash is left out when the box of its points, mapped
// by `matrix` and clamped as the outline conversion does (26.6 units,
// zeltra_outline_units), misses the box, which is the clip box grown
// by the farthest the stroke's outline reaches from its path.  The walk
// and its phase are the same with or without a view, so the dashes kept
// are exactly those of the whole pattern; a path cut into millions of
// dashes far off the surface then costs their arithmetic only.
// ---------------------------------------------------------------------------

struct zeltra_dash_view_t {
    zeltra_matrix_t matrix;
    double x_min, y_min, x_max, y_max;
    int64_t dropped; // set by the dasher: the dashes left out
};

const zeltra_path_t* zeltra_dash_path_into(const zeltra_dash_t* dash, const zeltra_path_t* path,
                                           zeltra_path_t* flat, zeltra_path_t* result,
                                           zeltra_dash_view_t* view);

// Whether the flattened copy of `path` and every dash of it lie wholly on
// one side of the view's box (left of it, right, above or below), so that
// no stroke of them reaches it; false for a path with a NaN or a
// coordinate beyond 1e300.
bool zeltra_dash_path_beside_view(const zeltra_path_t* path, const zeltra_dash_view_t* view);

// ---------------------------------------------------------------------------
// Portable trigonometry
//
// The platforms' libm give different last bits for sin, cos, tan and atan2
// (glibc x86-64, glibc i386 and the two Windows runtimes all disagree), so
// the geometry uses these instead: built from + - * / and sqrt only, they
// compute the same doubles on every target.  Within a few ulp of the exact
// values (about 2 for sine and cosine).
// ---------------------------------------------------------------------------

void zeltra_sincos(double x, double* s, double* c);
double zeltra_tan(double x);
double zeltra_atan2(double y, double x);

#endif // ZELTRA_PRIVATE_H
