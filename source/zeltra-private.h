// zeltra-private.h - the records behind the opaque handles and the few
// helpers that several modules share.  Not installed.
#ifndef ZELTRA_PRIVATE_H
#define ZELTRA_PRIVATE_H

#include "zeltra.h"
#include "sw_ft.h"

#include <stddef.h>
#include <stdint.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>

// stb_truetype is compiled into zeltra-font.cpp with internal linkage; the
// other units see its declarations only for the face record.
#define STBTT_STATIC
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wunused-function"
#include <stb_truetype.h>
#pragma GCC diagnostic pop

// A unit that the tests compile once more as a variant (tests/CMakeLists.txt)
// puts everything it defines between these two: inside the namespace that
// ZELTRA_VARIANT names there, at file scope in the library.  The variant's
// copies of the exported functions are then C++ functions of that
// namespace and clash with nothing; within the unit, a call to one of them
// with arguments of the library's record types is written (name)(...), so
// that argument-dependent lookup does not also find the library's.
#ifdef ZELTRA_VARIANT
#define ZELTRA_VARIANT_BEGIN namespace ZELTRA_VARIANT {
#define ZELTRA_VARIANT_END }
#else
#define ZELTRA_VARIANT_BEGIN
#define ZELTRA_VARIANT_END
#endif
// The definition of an exported object: one with C linkage in the library,
// a C++ object of the variant's namespace in a variant.
#ifdef ZELTRA_VARIANT
#define ZELTRA_EXPORTED_OBJECT extern
#else
#define ZELTRA_EXPORTED_OBJECT extern "C" ZELTRA_API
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
// Files (zeltra-file.cpp)
// ---------------------------------------------------------------------------

// fopen with a UTF-8 file name, on every target; null when the file cannot
// be opened (on Windows also when the name is not valid UTF-8).
FILE* zeltra_file_open(const char* name, const char* mode);
// The whole file in a block from malloc, its size in *size (below 2^31);
// null when it cannot be opened or read, or there is no memory.
unsigned char* zeltra_file_read(const char* name, int32_t* size);

// ---------------------------------------------------------------------------
// Images (zeltra-image.cpp, zeltra-jpeg.cpp)
// ---------------------------------------------------------------------------

// The largest image either loader accepts: 2^14 pixels a side and 2^28
// pixels in all (a surface of 2^30 bytes).
constexpr int kImageMaxSide = 1 << 14;
constexpr int64_t kImageMaxPixels = int64_t(1) << 28;

// Whether size bytes hold a JPEG file that the JPEG decoder reads within its
// arrays and shifts: the checks of zeltra-jpeg.cpp.
bool zeltra_jpeg_check(const unsigned char* data, int size);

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
    zeltra_texture_filter_t filter;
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
    int32_t kerning; // text layout applies pair kerning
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
// Rasterizer (sw_ft_raster.cpp)
//
// A render whose cells overflow the stack pool records them in blocks from
// the heap.  Such renders tend to come again (every call of a zoomed-in
// drawing), and fresh blocks can cost them more than recording their cells
// (pages faulted in, the heap grown and trimmed again on every call), so a
// canvas keeps up to 1 MiB of blocks from one render to the next, in its
// scratch, and frees them with it.  Renders without a canvas (the function
// table, span lists of their own) keep nothing: their blocks are freed
// before they return.
// ---------------------------------------------------------------------------

struct gray_kept_blocks {
    void* head; // the list of blocks, owned by the keeper
};

// The render of sw_ft_grays_raster, taking blocks from `kept` and giving
// them back to it (null: blocks from the heap, freed at the end).  The same
// spans, batches, box and result.
int gray_raster_render_kept(const SW_FT_Raster_Params* params, gray_kept_blocks* kept);
// Frees the blocks; the keeper is empty afterwards.
void gray_kept_blocks_release(gray_kept_blocks* kept);

// ---------------------------------------------------------------------------
// Rasterization scratch (zeltra-rle.cpp): what the fills and strokes of one
// canvas keep from call to call, so that they stop allocating once it has
// grown: the stroker, the arrays of the outlines before and after stroking,
// the dasher's paths, the product of a list and the clip region, and the
// rasterizer's cell blocks.
// ---------------------------------------------------------------------------

zeltra_raster_scratch_t* zeltra_raster_scratch_create(void);
void zeltra_raster_scratch_destroy(zeltra_raster_scratch_t* scratch);

// zeltra_rle_rasterize and zeltra_rle_intersect with the storage of
// `scratch` (null: the call's own).
void zeltra_rle_rasterize_with(zeltra_rle_t* rle, const zeltra_path_t* path, const zeltra_matrix_t* matrix,
                               const zeltra_rect_t* clip, const zeltra_stroke_data_t* stroke,
                               zeltra_fill_rule_t winding, zeltra_raster_scratch_t* scratch);
void zeltra_rle_intersect_with(zeltra_rle_t* rle, const zeltra_rle_t* clip, zeltra_raster_scratch_t* scratch);

// Hit testing: the device pixel of a user point (the pixel a path point
// there converts into; false for a non-finite point or one beyond the span
// range), the coverage 0..255 that the fill or stroke of a path gives one
// pixel (the rasterization of a drawing with a clip box of that pixel), and
// the coverage of a pixel in a span list.
bool zeltra_user_to_pixel(const zeltra_matrix_t* matrix, double x, double y, int32_t* px, int32_t* py);
int zeltra_rle_coverage_at(const zeltra_path_t* path, const zeltra_matrix_t* matrix,
                           const zeltra_stroke_data_t* stroke, zeltra_fill_rule_t winding, int32_t px, int32_t py,
                           zeltra_raster_scratch_t* scratch);
int zeltra_rle_coverage_of(const zeltra_rle_t* rle, int32_t px, int32_t py);

// Replaces `out` (which may be `path`) with the outline of the stroke of
// `path` under `matrix` (null: identity), mapped back to user space; empty
// when the stroke covers nothing or the matrix has no inverse.
void zeltra_rle_stroke_to_path(zeltra_path_t* out, const zeltra_path_t* path, const zeltra_matrix_t* matrix,
                               const zeltra_stroke_data_t* stroke, zeltra_raster_scratch_t* scratch);

// Span list records are public and may be built by hand.  The number of
// spans a record offers to be read: its size, or 0 for a record without an
// array or whose size is not within 1..capacity (the record's own word for
// how many spans its array holds).
inline int32_t zeltra_rle_readable(const zeltra_rle_t* rle)
{
    return rle && rle->spans && rle->size > 0 && rle->size <= rle->capacity ? rle->size : 0;
}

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
// ---------------------------------------------------------------------------

const zeltra_path_t* zeltra_dash_path_into(const zeltra_dash_t* dash, const zeltra_path_t* path,
                                           zeltra_path_t* flat, zeltra_path_t* result);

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
