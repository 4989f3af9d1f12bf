// zeltra-private.h - what crosses units: the records behind the opaque
// handles that several units read, and the helpers and internal calls they
// share.  A record only its own unit reads stays there (the face and its
// glyph cache in zeltra-font.h, the stroker in sw_ft_stroker.h, both for
// the tests alone).  Not installed.
#ifndef ZELTRA_PRIVATE_H
#define ZELTRA_PRIVATE_H

#include "zeltra.h"
#include "sw_ft.h"

#include <stddef.h>
#include <stdint.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>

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
// Outline coordinates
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

// A device coordinate (not NaN) as an outline coordinate: 26.6, truncated
// toward zero.
inline SW_FT_Pos zeltra_outline_coord(double v) { return static_cast<SW_FT_Pos>(zeltra_outline_units(v)); }

// A path point in device space, as the conversion maps it: the arithmetic
// of zeltra_matrix_map_point in this order, which every stage that must
// agree with the conversion to the bit repeats through this function.
inline zeltra_point_t zeltra_outline_map(const zeltra_matrix_t& m, const zeltra_point_t& p)
{
    return {m.m00 * p.x + m.m01 * p.y + m.m02, m.m10 * p.x + m.m11 * p.y + m.m12};
}

// ---------------------------------------------------------------------------
// Outlines (zeltra-outline.cpp)
// ---------------------------------------------------------------------------

// Whether the contour ends of an outline are well formed, which every
// reader of outlines relies on for its indexes (and SW_FT_Outline_Check
// reports): both counts 0, or both positive with the ends strictly
// increasing, all below point_count, and the last at point_count - 1.
inline bool zeltra_outline_well_formed(const SW_FT_Outline& outline)
{
    if (outline.point_count == 0 && outline.contour_count == 0)
        return true;
    if (outline.point_count <= 0 || outline.contour_count <= 0 || !outline.contour_ends)
        return false;
    int previous = -1;
    for (int i = 0; i < outline.contour_count; ++i) {
        const int end = outline.contour_ends[i];
        if (end <= previous || end >= outline.point_count)
            return false;
        previous = end;
    }
    return previous == outline.point_count - 1;
}

// An outline with the storage of its arrays, the one kind the library
// builds.  Small outlines fit in the buffer itself: 64 path points and 8
// contours hold the rectangles, rounded rectangles, ellipses and most
// glyphs that make most fills, in about a kilobyte.  Larger ones take
// arrays from the heap, which grow by the library's rule and are kept
// until release, so that a buffer kept from call to call (a canvas's
// scratch) stops allocating.
struct zeltra_outline_buffer_t {
    static constexpr int SMALL_CONTOURS = 8;
    static constexpr int SMALL_POINTS = 64 + SMALL_CONTOURS; // a close may add a point

    SW_FT_Outline outline; // valid after prepare

    zeltra_outline_buffer_t() = default;
    zeltra_outline_buffer_t(const zeltra_outline_buffer_t&) = delete;
    zeltra_outline_buffer_t& operator=(const zeltra_outline_buffer_t&) = delete;
    ~zeltra_outline_buffer_t() { release(); }

    // An empty outline with room for `points` + `contours` points and
    // `contours` contours; false when memory runs out.
    bool prepare(int64_t points, int64_t contours);
    // Frees the heap arrays.
    void release();
    // Points the heap arrays hold.
    int32_t heap_points() const { return point_capacity_; }

private:
    SW_FT_Vector* points_ = nullptr;
    unsigned char* tags_ = nullptr;
    int* ends_ = nullptr;
    unsigned char* open_ = nullptr;
    int32_t point_capacity_ = 0, tag_capacity_ = 0, end_capacity_ = 0, open_capacity_ = 0;
    SW_FT_Vector small_points[SMALL_POINTS];
    unsigned char small_tags[SMALL_POINTS];
    int small_ends[SMALL_CONTOURS];
    unsigned char small_open[SMALL_CONTOURS];
};

// The outline of `path` with every point mapped through `matrix` (null: the
// identity), in `buffer`; null when memory runs out.  Coordinates are
// clamped to the outline range; a path with a NaN coordinate after mapping
// gives the empty outline, so that nothing of it is drawn.
SW_FT_Outline* sw_ft_outline_convert(zeltra_outline_buffer_t* buffer, const zeltra_path_t* path,
                                     const zeltra_matrix_t* matrix);

// ---------------------------------------------------------------------------
// Rasterizer (sw_ft_raster.cpp)
//
// A render whose cells overflow the stack pool records them in blocks from
// the heap.  Such renders tend to come again (every call of a zoomed-in
// drawing), and fresh blocks can cost them more than recording their cells
// (pages faulted in, the heap grown and trimmed again on every call), so a
// canvas keeps up to 1 MiB of blocks from one render to the next, in its
// scratch, and frees them with it.  It keeps the dense cell grid of its
// renders too (up to 1 MiB, as large as its largest render needed; all
// zeros between renders).  Renders without a canvas (the function table,
// span lists of their own) keep nothing: their blocks are freed before
// they return, and their grids fit the stack pool.
// ---------------------------------------------------------------------------

struct gray_kept_blocks {
    void* head;          // the list of blocks, owned by the keeper
    void* dense;         // the dense cell grid, owned by the keeper
    int64_t dense_bytes; // its size
};

// The render of sw_ft_grays_raster, taking blocks from `kept` and giving
// them back to it (null: blocks from the heap, freed at the end).  The same
// spans, batches, box and result.
int gray_raster_render_kept(const SW_FT_Raster_Params* params, gray_kept_blocks* kept);
// Frees the blocks; the keeper is empty afterwards.
void gray_kept_blocks_release(gray_kept_blocks* kept);

// Rows of coverage for a caller that composites them at once and keeps no
// span list: `lane` takes `len` pixels of row y from column x, coverage[i]
// that of pixel x + i (0 where the spans would leave a gap).
struct gray_coverage_rows {
    void (*lane)(void* user, int32_t x, int32_t y, int32_t len, const uint8_t* coverage);
};

// The render of gray_raster_render_kept, the pixels and coverages of its
// spans delivered in two ways (in no fixed order between them, but each
// pixel once): the rows swept from a dense grid as lanes of `rows` and
// long runs of one coverage as spans of one, the rest as batches of spans,
// all to params->user.  The callback's batches and the box are not those
// of the spans.  Without a span callback it is gray_raster_render_kept.
int gray_raster_render_rows(const SW_FT_Raster_Params* params, gray_kept_blocks* kept,
                            const gray_coverage_rows* rows);

// ---------------------------------------------------------------------------
// Rasterization scratch (zeltra-scratch.cpp): what the fills and strokes of
// one canvas keep from call to call, so that they stop allocating once it
// has grown.  Storage grown beyond ZELTRA_SCRATCH_KEEP points (or spans) is
// given back at the end of the call, so that one huge path does not pin
// memory for the canvas's life.
// ---------------------------------------------------------------------------

constexpr uint32_t ZELTRA_SCRATCH_KEEP = 1u << 14;

struct zeltra_raster_scratch_t {
    SW_FT_Stroker* stroker;
    zeltra_outline_buffer_t source; // the path in device space
    zeltra_outline_buffer_t stroke; // the stroker's result
    zeltra_path_t flat;             // the dasher's flattened copy ...
    zeltra_path_t dashed;           // ... and the dashes it hands the stroker
    zeltra_rle_t product;           // a span list times the clip region
    gray_kept_blocks cells;         // the rasterizer's cell blocks
};

zeltra_raster_scratch_t* zeltra_raster_scratch_create(void);
void zeltra_raster_scratch_destroy(zeltra_raster_scratch_t* scratch);
// Gives back what has grown beyond ZELTRA_SCRATCH_KEEP.
void zeltra_raster_scratch_trim(zeltra_raster_scratch_t* scratch);

// The scratch of one call: the caller's (trimmed at the end), or one of the
// call's own (freed at the end).
class zeltra_scratch_scope {
public:
    // `scratch` stays null when the call's own cannot be made.
    explicit zeltra_scratch_scope(zeltra_raster_scratch_t* given) : scratch(given), owned_(!given)
    {
        if (!given)
            scratch = zeltra_raster_scratch_create();
    }
    zeltra_scratch_scope(const zeltra_scratch_scope&) = delete;
    zeltra_scratch_scope& operator=(const zeltra_scratch_scope&) = delete;
    ~zeltra_scratch_scope()
    {
        if (owned_)
            zeltra_raster_scratch_destroy(scratch);
        else if (scratch)
            zeltra_raster_scratch_trim(scratch);
    }

    zeltra_raster_scratch_t* scratch;

private:
    bool owned_;
};

// ---------------------------------------------------------------------------
// Compositing straight from the rasterizer (zeltra-blend.cpp): the fast path
// of the canvas's fills and strokes without a clip region whose paint is a
// colour under source or source-over (after the substitution that
// zeltra_blend_color makes).  The rasterizer's spans and coverage lanes go
// straight to the pixels, with the words zeltra_blend_color gives their
// spans; no span list is kept.
// ---------------------------------------------------------------------------

struct zeltra_solid_rows {
    gray_coverage_rows rows;         // zeltra_solid_rows_lane
    const zeltra_surface_t* target;
    uint32_t word;                   // the colour at the state's opacity, premultiplied
    bool source;                     // the operator is source (else source-over)
};

// Sets `out` up for the canvas's paint and operator; false when they take
// the span list's route.
bool zeltra_solid_rows_init(zeltra_solid_rows* out, const zeltra_t* canvas);
// The two callbacks of gray_raster_render_rows; user is the record.
void zeltra_solid_rows_spans(int count, const SW_FT_Span* spans, void* user);
void zeltra_solid_rows_lane(void* user, int32_t x, int32_t y, int32_t len, const uint8_t* coverage);

// ---------------------------------------------------------------------------
// Span lists (zeltra-rle.cpp) and strokes (zeltra-stroke.cpp)
// ---------------------------------------------------------------------------

// zeltra_rle_rasterize and zeltra_rle_intersect with the storage of
// `scratch` (null: the call's own).
void zeltra_rle_rasterize_with(zeltra_rle_t* rle, const zeltra_path_t* path, const zeltra_matrix_t* matrix,
                               const zeltra_rect_t* clip, const zeltra_stroke_data_t* stroke,
                               zeltra_fill_rule_t winding, zeltra_raster_scratch_t* scratch);
void zeltra_rle_intersect_with(zeltra_rle_t* rle, const zeltra_rle_t* clip, zeltra_raster_scratch_t* scratch);
// The coverage that zeltra_rle_rasterize_with would append, handed to
// `spans` and `rows` instead (gray_raster_render_rows, with `user`, which
// both must cut to nothing but `clip`): no span list is kept.
void zeltra_rle_rasterize_rows(const zeltra_path_t* path, const zeltra_matrix_t* matrix, const zeltra_rect_t& clip,
                               const zeltra_stroke_data_t* stroke, zeltra_fill_rule_t winding,
                               zeltra_raster_scratch_t* scratch, SW_FT_SpanFunc spans,
                               const gray_coverage_rows* rows, void* user);

// The outline of the stroke of `path` (dashed first when `stroke` has a
// pattern) under `matrix` (null: the identity), in device space, in the
// scratch's storage; null when there is nothing to draw.  A stroke the
// stroker cannot finish (out of memory) draws nothing rather than a part
// of itself.  Only spans inside `clip_box` (null: the span range) will be
// drawn, so dashes that cannot reach it are left out; *clipped is set when
// they were all there was, as the rasterizer reports a box for what it drew
// nothing of.
SW_FT_Outline* zeltra_rle_stroke_outline(zeltra_raster_scratch_t* scratch, const zeltra_path_t* path,
                                         const zeltra_matrix_t* matrix, const zeltra_stroke_data_t* stroke,
                                         const SW_FT_BBox* clip_box, bool* clipped);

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
// Stroker (sw_ft_stroker.cpp; its records are in sw_ft_stroker.h)
// ---------------------------------------------------------------------------

// The points the larger of the stroker's two borders has room for.
SW_FT_UInt ft_stroker_capacity(const SW_FT_Stroker* stroker);

// SW_FT_Angle_Diff, inline for the stroker's inner loops: the
// representative of angle2 - angle1 in (-180, 180] degrees.  The
// differences of the stroker's angles lie within one turn, where the
// remainder is the difference itself: no division for them.
inline SW_FT_Angle ft_trig_angle_diff(SW_FT_Angle angle1, SW_FT_Angle angle2)
{
    // Wrapping subtraction: any two angles give a defined difference.
    using ulong_t = unsigned long; // as wide as SW_FT_Angle on every target
    SW_FT_Angle delta = static_cast<SW_FT_Angle>(static_cast<ulong_t>(angle2) - static_cast<ulong_t>(angle1));
    if (delta <= -SW_FT_ANGLE_360 || delta >= SW_FT_ANGLE_360)
        delta %= SW_FT_ANGLE_360;
    if (delta <= -SW_FT_ANGLE_180)
        delta += SW_FT_ANGLE_360;
    else if (delta > SW_FT_ANGLE_180)
        delta -= SW_FT_ANGLE_360;
    return delta;
}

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
// Rotations on whole multiples of 45 degrees recur: every corner of every
// axis-aligned rectangle stroked with one pen asks for the same few.  A
// memo keeps the latest of them (two per set, zeroed memory is empty); it
// lives in the stroker, which the canvas keeps from call to call.
struct ft_trig_memo {
    static constexpr int kSets = 64;
    struct entry {
        SW_FT_Fixed length;
        SW_FT_Angle angle;
        SW_FT_Vector out;
        bool unit;
        bool used;
    } entries[kSets][2];
};
// ft_trig_rotate_n with the memo: the fast path of remembered rotations,
// the others run as ft_trig_rotate_n runs them (and are remembered when
// their angle is a multiple of 45 degrees).
void ft_trig_rotate_remembered(ft_trig_memo* memo, int n, const ft_trig_rotation* r, SW_FT_Vector* out);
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
// True only when zeltra_path_flatten_into would stop at the limit (return
// false), told without building the copy; false too for paths whose curves
// are far too small to come near it, which are not looked at further.
bool zeltra_path_flattening_stops_early(const zeltra_path_t* path);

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
