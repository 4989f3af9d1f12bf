/*
 * zeltra.h - a small 2-D vector graphics library with an immediate-mode
 * canvas.  Plain C, usable from C99 and C++ (include/zeltra.hpp wraps it in
 * RAII classes).
 *
 * A first program:
 *
 *     zeltra_surface_t* surface = zeltra_surface_create(256, 256);
 *     zeltra_t* canvas = zeltra_create(surface);
 *     zeltra_set_source_rgb(canvas, 0.2, 0.4, 0.8);
 *     zeltra_circle(canvas, 128, 128, 100);
 *     zeltra_fill(canvas);
 *     zeltra_surface_write_to_png(surface, "circle.png");
 *     zeltra_destroy(canvas);
 *     zeltra_surface_destroy(surface);
 *
 * Conventions
 * - Counted objects (surface, canvas, path, gradient, texture, paint, font
 *   data, face, font) start with one reference, which belongs to the caller
 *   of the function that made it ("new reference": the caller destroys it).
 *   _reference adds one and returns its argument, _destroy drops one and
 *   frees at zero, _get_reference_count reads it; these three accept null
 *   (returning null, doing nothing, returning 0).  Every other function needs
 *   valid, non-null objects unless its comment says otherwise.
 * - Getters return borrowed pointers: no reference is added, and the pointer
 *   is valid while its owner lives.  Setters that store an object take their
 *   own reference, so the caller keeps (and later drops) its own.
 * - Geometry is in double-precision user units; the canvas matrix maps user
 *   space to device pixels when a path is filled, stroked or clipped.  y
 *   grows downwards, angles are in radians and run from +x towards +y
 *   (clockwise on screen).
 * - Pixels are native-endian 32-bit words: alpha in bits 24-31, then red,
 *   green, blue; colours are premultiplied by alpha.
 * - Enumerations are plain 32-bit integers; values outside a list are
 *   stored as given and act as the documented fallback.
 * - File names are UTF-8 on every target, Windows included.
 * - Threads: an object, and every object reachable from it, is used from
 *   one thread at a time; canvases over distinct objects may draw on
 *   distinct threads at once (the library keeps no mutable global state).
 * - Nothing is reported: functions return nothing, null or zero on failure,
 *   and bad input (NaN or huge coordinates, absurd sizes, malformed fonts)
 *   draws nothing or gets a defined substitute, never a crash.
 */
#ifndef ZELTRA_H
#define ZELTRA_H

#include <stdint.h>

#ifndef ZELTRA_API
#  if defined(_WIN32)
#    ifdef ZELTRA_BUILDING
#      define ZELTRA_API __declspec(dllexport)
#    else
#      define ZELTRA_API __declspec(dllimport)
#    endif
#  else
#    define ZELTRA_API __attribute__((visibility("default")))
#  endif
#endif

#ifdef __cplusplus
extern "C" {
#endif

/* ======================================================================
 * Value records and enumerations
 * ====================================================================== */

/* A point in double precision. */
typedef struct zeltra_point_t {
    double x;
    double y;
} zeltra_point_t;

/* An axis-aligned rectangle: empty when w <= 0 or h <= 0, invalid (the
 * absence of a rectangle) when w < 0 or h < 0. */
typedef struct zeltra_rect_t {
    double x;
    double y;
    double w;
    double h;
} zeltra_rect_t;

/* An affine matrix: x' = m00*x + m01*y + m02, y' = m10*x + m11*y + m12. */
typedef struct zeltra_matrix_t {
    double m00;
    double m10;
    double m01;
    double m11;
    double m02;
    double m12;
} zeltra_matrix_t;

/* A straight (not premultiplied) colour, each channel 0..1. */
typedef struct zeltra_color_t {
    double r;
    double g;
    double b;
    double a;
} zeltra_color_t;

/* A gradient stop: ramp position 0..1 and its colour. */
typedef struct zeltra_gradient_stop_t {
    double offset;
    zeltra_color_t color;
} zeltra_gradient_stop_t;

/* One run of pixels of one row with one coverage (the layout of SW_FT_Span). */
typedef struct zeltra_span_t {
    int16_t x;        /* first column, device pixels */
    int16_t y;        /* row */
    uint16_t len;     /* number of pixels */
    uint8_t coverage; /* 0..255, 255 is fully covered */
} zeltra_span_t;

/* A span list: device-space coverage mask, spans sorted by row then column.
 * Owned by exactly one holder; not reference counted.  A record without an
 * array, or whose size is not within 1..capacity, holds no spans; one whose
 * size is negative or above its capacity, or that has an array but no
 * capacity (or the reverse), is never appended to or narrowed. */
typedef struct zeltra_rle_t {
    zeltra_span_t* spans; /* owned; null while capacity is 0 */
    int32_t size;         /* spans in use */
    int32_t capacity;     /* spans allocated */
    struct {
        int32_t x, y, w, h;
    } bbox;               /* box of the spans in whole pixels; zeros when empty */
} zeltra_rle_t;

/* A dash pattern: lengths dash, gap, dash, ... in user units, and the
 * distance into the pattern at which every sub-path starts.  One owner. */
typedef struct zeltra_dash_t {
    double offset;
    double* data; /* owned */
    int32_t count;
} zeltra_dash_t;

/* Path element kinds, one byte each in the element array. */
typedef uint8_t zeltra_path_element_t;
enum {
    zeltra_path_element_move_to = 0, /* 1 point */
    zeltra_path_element_line_to = 1, /* 1 point */
    zeltra_path_element_cubic_to = 2, /* 3 points: control 1, control 2, end */
    zeltra_path_element_close = 3     /* 1 point: copy of the contour start */
};

/* Gradient kind, fixed at creation. */
typedef int32_t zeltra_gradient_type_t;
enum { zeltra_gradient_type_linear = 0, zeltra_gradient_type_radial = 1 };

/* Spread outside the ramp; any other value acts as pad. */
typedef int32_t zeltra_spread_method_t;
enum { zeltra_spread_method_pad = 0, zeltra_spread_method_reflect = 1, zeltra_spread_method_repeat = 2 };

/* Texture kind; any value other than plain acts as tiled. */
typedef int32_t zeltra_texture_type_t;
enum { zeltra_texture_type_plain = 0, zeltra_texture_type_tiled = 1 };

/* How a texture is sampled; any value other than bilinear acts as nearest.
 * nearest: the texel under each pixel centre.  bilinear: the four texels
 * around the centre less half a texel, at the 16.16 texture position of the
 * centre rounded to 1/256 texel, weighted per channel as
 * ((c00 (256 - fx) + c10 fx) (256 - fy) + (c01 (256 - fx) + c11 fx) fy
 * + 32768) >> 16 with fx, fy the 1/256 fractions; beyond the image a plain
 * texture takes its edge texels, a tiled one wraps around.  Under a
 * translation by whole pixels both draw the texels themselves. */
typedef int32_t zeltra_texture_filter_t;
enum { zeltra_texture_filter_nearest = 0, zeltra_texture_filter_bilinear = 1 };

/* Paint kind; any value other than colour and gradient acts as texture. */
typedef int32_t zeltra_paint_type_t;
enum { zeltra_paint_type_color = 0, zeltra_paint_type_gradient = 1, zeltra_paint_type_texture = 2 };

/* Fill rule; any value other than even-odd acts as non-zero. */
typedef int32_t zeltra_fill_rule_t;
enum { zeltra_fill_rule_non_zero = 0, zeltra_fill_rule_even_odd = 1 };

/* Line cap; any other value acts as butt. */
typedef int32_t zeltra_line_cap_t;
enum { zeltra_line_cap_butt = 0, zeltra_line_cap_round = 1, zeltra_line_cap_square = 2 };

/* Line join; any other value acts as miter. */
typedef int32_t zeltra_line_join_t;
enum { zeltra_line_join_miter = 0, zeltra_line_join_round = 1, zeltra_line_join_bevel = 2 };

/* Composition operator; a drawing call with any other value draws nothing.
 *
 * s and d are a source and a destination channel, as and ad their alphas,
 * all premultiplied and read as 0..1 (the byte / 255).  The opacities of
 * the state, of a gradient and of a colour are in the source's alpha; a
 * texture's opacity and the state's multiply the coverage instead.
 *
 * The first four have a coverage c (0..1) of their own:
 *   src:      d' = s c + d (1 - c)
 *   src_over: d' = s c + d (1 - as c)
 *   dst_in:   d' = d (as c + 1 - c)
 *   dst_out:  d' = d ((1 - as) c + 1 - c)
 * Every later one computes r = op(s, d) per channel, rounded once to a byte
 * (below), and mixes it with d by the coverage: d' = r c + d (1 - c) (at
 * full coverage d' = r).  r is the Porter-Duff form s Fa + d Fb, and for the
 * blend modes s (1 - ad) + d (1 - as) + as ad B(cs, cb), the W3C separable
 * blend function B of the straight colours cs = s / as, cb = d / ad (its
 * alpha is as + ad - as ad).  The sum, a whole number in units of
 * 1/255^2, is cut to [0, alpha] and rounded to a byte as
 * (n + (n >> 8) + 128) >> 8.  color_dodge, color_burn and soft_light
 * divide or take a root in integer arithmetic: beside them as ad B in
 * those units, s, d, as and ad taken as bytes, each quotient and root
 * rounded down (a quotient by ad = 0 is 0).  The same bits on every
 * target. */
typedef int32_t zeltra_operator_t;
enum {
    zeltra_operator_src = 0,          /* replace the destination */
    zeltra_operator_src_over = 1,     /* source over destination (the default) */
    zeltra_operator_dst_in = 2,       /* keep the destination where the source is */
    zeltra_operator_dst_out = 3,      /* keep the destination where the source is not */
    zeltra_operator_clear = 4,        /* r = 0 */
    zeltra_operator_dst = 5,          /* r = d */
    zeltra_operator_dst_over = 6,     /* r = s (1 - ad) + d */
    zeltra_operator_src_in = 7,       /* r = s ad */
    zeltra_operator_src_out = 8,      /* r = s (1 - ad) */
    zeltra_operator_src_atop = 9,     /* r = s ad + d (1 - as) */
    zeltra_operator_dst_atop = 10,    /* r = s (1 - ad) + d as */
    zeltra_operator_xor = 11,         /* r = s (1 - ad) + d (1 - as) */
    zeltra_operator_add = 12,         /* r = min(s + d, 1) */
    zeltra_operator_multiply = 13,    /* B = cs cb */
    zeltra_operator_screen = 14,      /* B = cs + cb - cs cb */
    zeltra_operator_overlay = 15,     /* B = hard_light with cs and cb swapped */
    zeltra_operator_darken = 16,      /* B = min(cs, cb) */
    zeltra_operator_lighten = 17,     /* B = max(cs, cb) */
    zeltra_operator_color_dodge = 18, /* B = cb = 0: 0; cs = 1: 1; else min(1, cb / (1 - cs));
                                         as ad B = min(as ad, floor(d as^2 / (as - s))) */
    zeltra_operator_color_burn = 19,  /* B = cb = 1: 1; cs = 0: 0; else 1 - min(1, (1 - cb) / cs);
                                         as ad B = as ad - min(as ad, floor((ad - d) as^2 / s)) */
    zeltra_operator_hard_light = 20,  /* B = cs <= 1/2: 2 cs cb; else screen(cb, 2 cs - 1) */
    zeltra_operator_soft_light = 21,  /* B = cs <= 1/2: cb - (1 - 2 cs) cb (1 - cb);
                                         else cb + (2 cs - 1)(D(cb) - cb), D(cb) = cb <= 1/4:
                                         ((16 cb - 12) cb + 4) cb, else sqrt(cb); with k = as - 2 s,
                                         as ad B = k >= 0: d as - floor(k d (ad - d) / ad); 4 d <= ad:
                                         d as + floor(-k d (16 d^2 - 12 d ad + 3 ad^2) / ad^2);
                                         else d as + floor(sqrt(k^2 d ad)) + k d */
    zeltra_operator_difference = 22,  /* B = |cs - cb| */
    zeltra_operator_exclusion = 23    /* B = cs + cb - 2 cs cb */
};

/* Stroke parameters of a graphics state. */
typedef struct zeltra_stroke_data_t {
    double width;            /* line width, user units */
    double miter_limit;      /* miter length / line width ratio */
    zeltra_line_cap_t cap;
    zeltra_line_join_t join;
    zeltra_dash_t* dash;     /* owned; null for solid lines */
} zeltra_stroke_data_t;

/* ======================================================================
 * Opaque objects
 * ====================================================================== */

typedef struct zeltra_surface_t zeltra_surface_t;       /* pixel buffer (counted) */
typedef struct zeltra_t zeltra_t;                       /* the canvas (counted) */
typedef struct zeltra_path_t zeltra_path_t;             /* vector shape (counted) */
typedef struct zeltra_gradient_t zeltra_gradient_t;     /* colour ramp (counted) */
typedef struct zeltra_texture_t zeltra_texture_t;       /* surface as a paint source (counted) */
typedef struct zeltra_paint_t zeltra_paint_t;           /* colour, gradient or texture (counted) */
typedef struct zeltra_font_data_t zeltra_font_data_t;   /* bytes of a font file (counted) */
typedef struct zeltra_font_face_t zeltra_font_face_t;   /* one font of a file (counted) */
typedef struct zeltra_font_t zeltra_font_t;             /* a face at a size (counted) */
typedef struct zeltra_state_t zeltra_state_t;           /* graphics state (one owner) */

/* ======================================================================
 * Surfaces: blocks of premultiplied ARGB pixels
 * ====================================================================== */

/* New reference: a zero-filled (transparent) surface with stride width * 4;
 * null for negative sizes, a stride or byte size beyond 2^31 - 1, or no
 * memory. */
ZELTRA_API zeltra_surface_t* zeltra_surface_create(int width, int height);
/* New reference: a surface over caller memory (rows `stride` bytes apart),
 * which must outlive it; the library never frees it.  Null for a negative
 * size, null data with pixels (width and height above 0), a stride below
 * width * 4, or stride * height beyond 2^31 - 1. */
ZELTRA_API zeltra_surface_t* zeltra_surface_create_for_data(unsigned char* data, int width, int height, int stride);
/* Adds a reference; returns surface (null for null). */
ZELTRA_API zeltra_surface_t* zeltra_surface_reference(zeltra_surface_t* surface);
/* Drops a reference; at zero frees the record and owned pixels (null: nothing). */
ZELTRA_API void zeltra_surface_destroy(zeltra_surface_t* surface);
/* The reference count (0 for null). */
ZELTRA_API int zeltra_surface_get_reference_count(const zeltra_surface_t* surface);
/* First byte of the first row (borrowed). */
ZELTRA_API unsigned char* zeltra_surface_get_data(const zeltra_surface_t* surface);
/* Width in pixels. */
ZELTRA_API int zeltra_surface_get_width(const zeltra_surface_t* surface);
/* Height in pixels. */
ZELTRA_API int zeltra_surface_get_height(const zeltra_surface_t* surface);
/* Bytes from the start of one row to the next. */
ZELTRA_API int zeltra_surface_get_stride(const zeltra_surface_t* surface);
/* Writes an 8-bit RGBA (not premultiplied) PNG file; failures are silent. */
ZELTRA_API void zeltra_surface_write_to_png(const zeltra_surface_t* surface, const char* filename);
/* New reference: a surface holding the image in size bytes of a PNG file:
 * every colour type and bit depth (16-bit channels keep their high byte),
 * interlaced or not.  Channels are premultiplied as (t + (t >> 8) + 128)
 * >> 8 with t = c a, the rounding of the compositing operators.  Null for
 * null data, any other format (JPEG included), a malformed or truncated
 * file, one whose image data starts with an empty chunk, an image wider or
 * taller than 16384 pixels (the header is checked before anything is
 * decoded), or no memory. */
ZELTRA_API zeltra_surface_t* zeltra_surface_load_from_png_data(const unsigned char* data, int size);
/* The same from the named PNG file (null when it cannot be read). */
ZELTRA_API zeltra_surface_t* zeltra_surface_load_from_png(const char* filename);
/* New reference: a surface holding the image in size bytes of a JPEG file,
 * baseline or progressive, 8-bit, grey or colour (YCbCr, or RGB as the
 * file's markers say), with any whole sampling factors; opaque.  Null for
 * null data, any other format (PNG included), extended, lossless,
 * arithmetic-coded or four-component files, an image wider or taller than
 * 16384 pixels, or no memory; and for a
 * malformed or truncated file: the whole file is checked before it is
 * decoded (every segment, table and scan, every code of the entropy-coded
 * data), so a file the decoder could not read in full is refused rather
 * than decoded in part. */
ZELTRA_API zeltra_surface_t* zeltra_surface_load_from_jpeg_data(const unsigned char* data, int size);
/* The same from the named JPEG file (null when it cannot be read). */
ZELTRA_API zeltra_surface_t* zeltra_surface_load_from_jpeg(const char* filename);

/* ======================================================================
 * Canvas: lifetime and the graphics-state stack
 * ====================================================================== */

/* New reference: a canvas drawing on surface (it takes its own reference),
 * with the default state: opaque black source, identity matrix, non-zero
 * fill, line width 1, miter limit 4, butt caps, miter joins, no dash,
 * source-over, opacity 1, no font, no clip. */
ZELTRA_API zeltra_t* zeltra_create(zeltra_surface_t* surface);
/* Adds a reference; returns canvas (null for null). */
ZELTRA_API zeltra_t* zeltra_reference(zeltra_t* canvas);
/* Drops a reference; at zero frees the states, path and span lists and drops
 * the surface (null: nothing). */
ZELTRA_API void zeltra_destroy(zeltra_t* canvas);
/* The reference count (0 for null). */
ZELTRA_API int zeltra_get_reference_count(const zeltra_t* canvas);
/* Pushes a copy of the current state (clip and dash copied, paint and font
 * shared), which becomes current. */
ZELTRA_API void zeltra_save(zeltra_t* canvas);
/* Pops the current state, bringing back the saved one; without a matching
 * save it does nothing. */
ZELTRA_API void zeltra_restore(zeltra_t* canvas);

/* ======================================================================
 * Canvas: source paint and state settings (all act on the current state)
 * ====================================================================== */

/* Stores paint as the source (its own reference; null draws nothing). */
ZELTRA_API void zeltra_set_source(zeltra_t* canvas, zeltra_paint_t* paint);
/* Solid colour source; channels 0..1, not premultiplied, clamped (NaN is 0). */
ZELTRA_API void zeltra_set_source_rgba(zeltra_t* canvas, double r, double g, double b, double a);
/* Opaque solid colour source. */
ZELTRA_API void zeltra_set_source_rgb(zeltra_t* canvas, double r, double g, double b);
/* Solid colour source from a colour record. */
ZELTRA_API void zeltra_set_source_color(zeltra_t* canvas, const zeltra_color_t* color);
/* Draws surface (a plain texture) with its top-left corner at user (x, y). */
ZELTRA_API void zeltra_set_source_surface(zeltra_t* canvas, zeltra_surface_t* surface, double x, double y);
/* Gradient source (shared: later changes to the gradient show). */
ZELTRA_API void zeltra_set_source_gradient(zeltra_t* canvas, zeltra_gradient_t* gradient);
/* Texture source (shared). */
ZELTRA_API void zeltra_set_source_texture(zeltra_t* canvas, zeltra_texture_t* texture);
/* The current source paint (borrowed; may be null). */
ZELTRA_API zeltra_paint_t* zeltra_get_source(const zeltra_t* canvas);

/* Composition operator of later drawing. */
ZELTRA_API void zeltra_set_operator(zeltra_t* canvas, zeltra_operator_t op);
ZELTRA_API zeltra_operator_t zeltra_get_operator(const zeltra_t* canvas);
/* Opacity of later drawing, clamped to [0, 1] (NaN is 0). */
ZELTRA_API void zeltra_set_opacity(zeltra_t* canvas, double opacity);
ZELTRA_API double zeltra_get_opacity(const zeltra_t* canvas);
/* Fill rule of fills and clips. */
ZELTRA_API void zeltra_set_fill_rule(zeltra_t* canvas, zeltra_fill_rule_t rule);
ZELTRA_API zeltra_fill_rule_t zeltra_get_fill_rule(const zeltra_t* canvas);
/* Line width in user units; the pen stays round under any matrix.  A
 * non-finite, negative or absurdly large width strokes nothing. */
ZELTRA_API void zeltra_set_line_width(zeltra_t* canvas, double width);
ZELTRA_API double zeltra_get_line_width(const zeltra_t* canvas);
/* Cap of open line ends. */
ZELTRA_API void zeltra_set_line_cap(zeltra_t* canvas, zeltra_line_cap_t cap);
ZELTRA_API zeltra_line_cap_t zeltra_get_line_cap(const zeltra_t* canvas);
/* Join of corners. */
ZELTRA_API void zeltra_set_line_join(zeltra_t* canvas, zeltra_line_join_t join);
ZELTRA_API zeltra_line_join_t zeltra_get_line_join(const zeltra_t* canvas);
/* Miter limit (ratio of miter length to line width); miters beyond it are
 * beveled; values below 1 act as 1. */
ZELTRA_API void zeltra_set_miter_limit(zeltra_t* canvas, double limit);
ZELTRA_API double zeltra_get_miter_limit(const zeltra_t* canvas);
/* Dash pattern in user units, copied; null data, count 0 or a rejected
 * pattern (see zeltra_dash_create) means solid lines. */
ZELTRA_API void zeltra_set_dash(zeltra_t* canvas, double offset, const double* data, int count);
/* The pattern's offset (0 without a pattern). */
ZELTRA_API double zeltra_get_dash_offset(const zeltra_t* canvas);
/* The pattern's lengths (borrowed; null without a pattern). */
ZELTRA_API const double* zeltra_get_dash_data(const zeltra_t* canvas);
/* The number of lengths (0 without a pattern). */
ZELTRA_API int zeltra_get_dash_count(const zeltra_t* canvas);

/* ======================================================================
 * Canvas: transformation (user space to device pixels)
 *
 * The relative calls act in user space, before the current matrix: after
 * translate(10, 0) and scale(2, 2), user (1, 0) lands on device (12, 0).
 * The matrix applies to the whole path when it is filled, stroked or
 * clipped, not when the path is built.
 * ====================================================================== */

/* Translation by (x, y) user units. */
ZELTRA_API void zeltra_translate(zeltra_t* canvas, double x, double y);
/* Scale by (x, y). */
ZELTRA_API void zeltra_scale(zeltra_t* canvas, double x, double y);
/* Rotation by radians about the user origin. */
ZELTRA_API void zeltra_rotate(zeltra_t* canvas, double radians);
/* Applies matrix first, then the current matrix. */
ZELTRA_API void zeltra_transform(zeltra_t* canvas, const zeltra_matrix_t* matrix);
/* Replaces the current matrix. */
ZELTRA_API void zeltra_set_matrix(zeltra_t* canvas, const zeltra_matrix_t* matrix);
ZELTRA_API void zeltra_identity_matrix(zeltra_t* canvas);
/* Copies the current matrix out. */
ZELTRA_API void zeltra_get_matrix(const zeltra_t* canvas, zeltra_matrix_t* matrix);

/* ======================================================================
 * Canvas: the current path (user units; see the path functions below)
 * ====================================================================== */

/* Starts a new contour. */
ZELTRA_API void zeltra_move_to(zeltra_t* canvas, double x, double y);
/* Line from the current point. */
ZELTRA_API void zeltra_line_to(zeltra_t* canvas, double x, double y);
/* Quadratic curve through control (x1, y1) to (x2, y2). */
ZELTRA_API void zeltra_quad_to(zeltra_t* canvas, double x1, double y1, double x2, double y2);
/* Cubic curve with controls (x1, y1), (x2, y2) to (x3, y3). */
ZELTRA_API void zeltra_cubic_to(zeltra_t* canvas, double x1, double y1, double x2, double y2, double x3, double y3);
/* Relative forms: every pair is added to the current point before the call. */
ZELTRA_API void zeltra_rel_move_to(zeltra_t* canvas, double dx, double dy);
ZELTRA_API void zeltra_rel_line_to(zeltra_t* canvas, double dx, double dy);
ZELTRA_API void zeltra_rel_quad_to(zeltra_t* canvas, double dx1, double dy1, double dx2, double dy2);
ZELTRA_API void zeltra_rel_cubic_to(zeltra_t* canvas, double dx1, double dy1, double dx2, double dy2, double dx3,
                                    double dy3);
/* Closed rectangle contour. */
ZELTRA_API void zeltra_rect(zeltra_t* canvas, double x, double y, double w, double h);
/* Closed rounded rectangle; radii limited to half the width and height. */
ZELTRA_API void zeltra_round_rect(zeltra_t* canvas, double x, double y, double w, double h, double rx, double ry);
/* Closed ellipse. */
ZELTRA_API void zeltra_ellipse(zeltra_t* canvas, double cx, double cy, double rx, double ry);
/* Closed circle. */
ZELTRA_API void zeltra_circle(zeltra_t* canvas, double cx, double cy, double r);
/* Arc by centre, radius and angles; see zeltra_path_add_arc. */
ZELTRA_API void zeltra_arc(zeltra_t* canvas, double cx, double cy, double r, double a0, double a1, int ccw);
/* Appends path's elements unchanged (no matrix). */
ZELTRA_API void zeltra_add_path(zeltra_t* canvas, const zeltra_path_t* path);
/* Empties the current path. */
ZELTRA_API void zeltra_new_path(zeltra_t* canvas);
ZELTRA_API void zeltra_close_path(zeltra_t* canvas);
/* The path's last point, (0, 0) when empty; either output may be null. */
ZELTRA_API void zeltra_get_current_point(const zeltra_t* canvas, double* x, double* y);
/* The canvas's own path (borrowed; may be read or changed, e.g. with
 * zeltra_path_arc_to). */
ZELTRA_API zeltra_path_t* zeltra_get_path(const zeltra_t* canvas);

/* ======================================================================
 * Canvas: drawing with the current path and state
 * ====================================================================== */

/* Fills the path (state's fill rule, paint, operator, opacity, clip) and
 * empties it. */
ZELTRA_API void zeltra_fill(zeltra_t* canvas);
/* The same, keeping the path. */
ZELTRA_API void zeltra_fill_preserve(zeltra_t* canvas);
/* Strokes the path with the state's pen and empties it. */
ZELTRA_API void zeltra_stroke(zeltra_t* canvas);
/* The same, keeping the path. */
ZELTRA_API void zeltra_stroke_preserve(zeltra_t* canvas);
/* Narrows the state's clip region to the path's coverage and empties the
 * path; coverages multiply, so clips only ever shrink.  Undone by restore. */
ZELTRA_API void zeltra_clip(zeltra_t* canvas);
/* The same, keeping the path. */
ZELTRA_API void zeltra_clip_preserve(zeltra_t* canvas);
/* Removes the current state's clip region (saved states keep theirs). */
ZELTRA_API void zeltra_reset_clip(zeltra_t* canvas);
/* Paints the whole clip region (the whole surface without one); the path is
 * not used. */
ZELTRA_API void zeltra_paint(zeltra_t* canvas);
/* Device-pixel box of what a fill would cover, not cut to the surface or
 * the clip; (0, 0, 0, 0) for nothing. */
ZELTRA_API void zeltra_fill_extents(zeltra_t* canvas, zeltra_rect_t* extents);
/* The same for a stroke. */
ZELTRA_API void zeltra_stroke_extents(zeltra_t* canvas, zeltra_rect_t* extents);
/* Device-pixel box of the clip region, or of the surface without one. */
ZELTRA_API void zeltra_clip_extents(zeltra_t* canvas, zeltra_rect_t* extents);
/* Replaces the current path with the outline that zeltra_stroke would fill
 * (caps, joins, miter limit and dashes of the state's pen), in user units:
 * closed contours of lines and cubics that, filled with the non-zero rule
 * under the same matrix, draw what the stroke draws.  The stroker works in
 * 1/64 device pixels; every outline point is mapped back through the
 * inverse matrix and placed so that the fill converts it to the same
 * 1/64-pixel point, which gives exactly the stroke's pixels whenever the
 * way there and back rounds by less than 1/128 pixel: always under the
 * identity, and with user and device coordinates below 2^22 under any
 * matrix whose two scale factors lie within 10^6 of each other (rotations,
 * shears and translations included).  Closer to singular, a point may move
 * by the rounding.  A stroke that draws nothing, or a matrix without an
 * inverse, leaves an empty path; a null canvas is ignored. */
ZELTRA_API void zeltra_stroke_to_path(zeltra_t* canvas);

/* ======================================================================
 * Canvas: hit testing (user coordinates; nothing is drawn)
 *
 * Each call asks what its drawing would give the device pixel that the
 * point falls in under the current matrix (the pixel a path point there
 * is converted into): 1 when that pixel is at least half covered (coverage
 * 128 of 255 or more), else 0.  A point whose pixel is covered fully
 * answers 1, one whose pixel is untouched 0, and a point on an edge answers
 * by how much of its pixel lies inside; coverage is integer arithmetic, so
 * the answer is the same on every target.  NaN or infinite points, points
 * beyond the +-32766-pixel span range and a null canvas answer 0.  A call
 * costs one rasterization of the path for a single pixel (time linear in
 * the path's size) in the storage the canvas keeps for drawing: it
 * allocates nothing once that has grown, except for paths (or strokes)
 * beyond the 16384 points the canvas keeps room for between calls, which
 * take storage for the call as drawing them does.
 * ====================================================================== */

/* The fill of the current path with the state's fill rule; neither the
 * clip region nor the surface's bounds play a part. */
ZELTRA_API int zeltra_in_fill(zeltra_t* canvas, double x, double y);
/* The stroke of the current path with the state's pen and dash pattern;
 * neither the clip region nor the surface's bounds play a part. */
ZELTRA_API int zeltra_in_stroke(zeltra_t* canvas, double x, double y);
/* The clip region; without one, the surface. */
ZELTRA_API int zeltra_in_clip(zeltra_t* canvas, double x, double y);

/* ======================================================================
 * Canvas: text (glyph outlines are added to the current path; fill them)
 * ====================================================================== */

/* Stores font in the state (its own reference; null allowed). */
ZELTRA_API void zeltra_set_font(zeltra_t* canvas, zeltra_font_t* font);
/* The state's font (borrowed; null without one). */
ZELTRA_API zeltra_font_t* zeltra_get_font(const zeltra_t* canvas);
/* Sets the size of the state's font object itself (shared by every holder,
 * so restore does not undo it); nothing without a font. */
ZELTRA_API void zeltra_set_font_size(zeltra_t* canvas, double size);
/* The font's size, 0 without a font. */
ZELTRA_API double zeltra_get_font_size(const zeltra_t* canvas);
/* Pair kerning in the text of the state's font: on (non-zero) or off (0,
 * the default); see zeltra_font_set_kerning_enabled.  Like the size it is
 * set in the font object itself; nothing without a font. */
ZELTRA_API void zeltra_set_font_kerning(zeltra_t* canvas, int on);
/* 1 when the state's font kerns its text, 0 when not or without a font. */
ZELTRA_API int zeltra_get_font_kerning(const zeltra_t* canvas);
/* Adds the glyph of codepoint with its origin (baseline) at user (x, y). */
ZELTRA_API void zeltra_char(zeltra_t* canvas, int codepoint, double x, double y);
/* Adds length bytes of UTF-8 text starting at (x, y); length <= 0 is empty. */
ZELTRA_API void zeltra_textn(zeltra_t* canvas, const char* utf8, int length, double x, double y);
/* The same for zero-terminated text (null is empty). */
ZELTRA_API void zeltra_text(zeltra_t* canvas, const char* utf8, double x, double y);

/* ======================================================================
 * Paths: lines and cubic curves in user units
 * ====================================================================== */

/* New reference: an empty path. */
ZELTRA_API zeltra_path_t* zeltra_path_create(void);
/* Adds a reference; returns path (null for null). */
ZELTRA_API zeltra_path_t* zeltra_path_reference(zeltra_path_t* path);
/* Drops a reference; at zero frees the path (null: nothing). */
ZELTRA_API void zeltra_path_destroy(zeltra_path_t* path);
/* The reference count (0 for null). */
ZELTRA_API int zeltra_path_get_reference_count(const zeltra_path_t* path);
/* Number of elements. */
ZELTRA_API int zeltra_path_get_element_count(const zeltra_path_t* path);
/* The element bytes, zeltra_path_element_* (borrowed; null before the first). */
ZELTRA_API const zeltra_path_element_t* zeltra_path_get_elements(const zeltra_path_t* path);
/* Number of points: 1 per move, line and close, 3 per cubic. */
ZELTRA_API int zeltra_path_get_point_count(const zeltra_path_t* path);
/* The points (borrowed; null before the first). */
ZELTRA_API const zeltra_point_t* zeltra_path_get_points(const zeltra_path_t* path);
/* Last point, or (0, 0) for an empty path; either output may be null. */
ZELTRA_API void zeltra_path_get_current_point(const zeltra_path_t* path, double* x, double* y);
/* 1 when the path has no elements. */
ZELTRA_API int zeltra_path_empty(const zeltra_path_t* path);
/* Removes every element, keeping the storage. */
ZELTRA_API void zeltra_path_clear(zeltra_path_t* path);
/* New reference: a copy (null when memory runs out). */
ZELTRA_API zeltra_path_t* zeltra_path_clone(const zeltra_path_t* path);
/* New reference: a copy with every curve flattened to lines (tolerance about
 * a quarter user unit) and every close turned into a line; past 2^22 points,
 * curves are no longer subdivided (each piece left becomes its chord). */
ZELTRA_API zeltra_path_t* zeltra_path_clone_flat(const zeltra_path_t* path);
/* Maps every point through matrix in place. */
ZELTRA_API void zeltra_path_transform(zeltra_path_t* path, const zeltra_matrix_t* matrix);

/* Starts a new contour at (x, y). */
ZELTRA_API void zeltra_path_move_to(zeltra_path_t* path, double x, double y);
/* Line from the current point (no implicit move_to on an empty path). */
ZELTRA_API void zeltra_path_line_to(zeltra_path_t* path, double x, double y);
/* Quadratic curve through control (x1, y1) to (x2, y2), stored as a cubic. */
ZELTRA_API void zeltra_path_quad_to(zeltra_path_t* path, double x1, double y1, double x2, double y2);
/* Cubic curve with controls (x1, y1), (x2, y2) ending at (x3, y3). */
ZELTRA_API void zeltra_path_cubic_to(zeltra_path_t* path, double x1, double y1, double x2, double y2,
                                     double x3, double y3);
/* Line back to the contour start; nothing on an empty path or after a close. */
ZELTRA_API void zeltra_path_close(zeltra_path_t* path);
/* Relative forms: every pair is added to the current point before the call. */
ZELTRA_API void zeltra_path_rel_move_to(zeltra_path_t* path, double dx, double dy);
ZELTRA_API void zeltra_path_rel_line_to(zeltra_path_t* path, double dx, double dy);
ZELTRA_API void zeltra_path_rel_quad_to(zeltra_path_t* path, double dx1, double dy1, double dx2, double dy2);
ZELTRA_API void zeltra_path_rel_cubic_to(zeltra_path_t* path, double dx1, double dy1, double dx2, double dy2,
                                         double dx3, double dy3);
/* Closed rectangle contour, clockwise on screen from (x, y). */
ZELTRA_API void zeltra_path_add_rect(zeltra_path_t* path, double x, double y, double w, double h);
/* Closed rounded rectangle; radii are limited to half the width and height. */
ZELTRA_API void zeltra_path_add_round_rect(zeltra_path_t* path, double x, double y, double w, double h,
                                           double rx, double ry);
/* Closed ellipse of radii rx, ry around (cx, cy), four cubics. */
ZELTRA_API void zeltra_path_add_ellipse(zeltra_path_t* path, double cx, double cy, double rx, double ry);
/* Closed circle. */
ZELTRA_API void zeltra_path_add_circle(zeltra_path_t* path, double cx, double cy, double r);
/* Arc of the circle (cx, cy, r) from angle a0 to a1 (radians); ccw 1 runs
 * towards decreasing angles.  Starts with a move_to on an empty path, else
 * a line_to; a sweep beyond a full turn draws one full circle. */
ZELTRA_API void zeltra_path_add_arc(zeltra_path_t* path, double cx, double cy, double r, double a0, double a1,
                                    int ccw);
/* Line and arc of the given radius rounding the corner at (x1, y1) between
 * the current point and (x2, y2); ends at the second tangent point.
 * Collinear or degenerate corners give a line to (x1, y1). */
ZELTRA_API void zeltra_path_arc_to(zeltra_path_t* path, double x1, double y1, double x2, double y2, double radius);
/* The same with both points relative to the current point. */
ZELTRA_API void zeltra_path_rel_arc_to(zeltra_path_t* path, double dx1, double dy1, double dx2, double dy2,
                                       double radius);
/* Appends source's elements, mapped through matrix (null: unchanged).  A
 * later close returns to the start of source's last contour when source has
 * a move_to, else to the start of the path's own (source continues it), as
 * do source's closes before its first move_to. */
ZELTRA_API void zeltra_path_add_path(zeltra_path_t* path, const zeltra_path_t* source, const zeltra_matrix_t* matrix);
/* New reference: the outline of the stroke of path with the pen of stroke
 * (width, miter limit, cap, join, dash) drawn under matrix (null: the
 * identity, so 1/64 of a path unit is the stroker's step), in the path's
 * units; as zeltra_stroke_to_path.  Null for a null path or stroke. */
ZELTRA_API zeltra_path_t* zeltra_path_stroke_to_path(const zeltra_path_t* path, const zeltra_stroke_data_t* stroke,
                                                     const zeltra_matrix_t* matrix);

/* ======================================================================
 * Paths: measurement along the flattened copy that dashing cuts
 * (zeltra_path_clone_flat: moves add nothing, a close counts as its line
 * back to the contour's start, curves are measured along their lines)
 * ====================================================================== */

/* Length in user units; 0 for an empty or null path, and for a path whose
 * length is not finite (NaN or infinite coordinates). */
ZELTRA_API double zeltra_path_get_length(const zeltra_path_t* path);
/* The point at distance along the path and the path's direction there
 * (radians, from +x towards +y), measured as zeltra_path_get_length does:
 * a dash of a pattern that ends or begins at that distance does so at this
 * point (to the last bit for the path's first cut, within rounding after
 * it).  distance is clamped to [0, length], NaN to 0.  A distance at a
 * vertex gives the direction of the line leaving it, the whole length the
 * path's last point and its last direction.  A path of length 0 gives its
 * start (the point of its first move_to, else (0, 0)) and 0; a null path or
 * one whose length is not finite gives (0, 0) and 0.  Any output may be
 * null. */
ZELTRA_API void zeltra_path_get_point_at_length(const zeltra_path_t* path, double distance, double* x, double* y,
                                                double* angle);

/* ======================================================================
 * Colours, gradients, textures and paints
 * ====================================================================== */

/* Opaque colour; channels clamped to [0, 1] (NaN is 0). */
ZELTRA_API void zeltra_color_init_rgb(zeltra_color_t* color, double r, double g, double b);
/* Colour with alpha; channels clamped to [0, 1] (NaN is 0). */
ZELTRA_API void zeltra_color_init_rgba(zeltra_color_t* color, double r, double g, double b, double a);
/* Opaque colour from the low byte of each argument, divided by 255. */
ZELTRA_API void zeltra_color_init_rgb8(zeltra_color_t* color, int r, int g, int b);
/* Colour with alpha from the low byte of each argument, divided by 255. */
ZELTRA_API void zeltra_color_init_rgba8(zeltra_color_t* color, int r, int g, int b, int a);

/* New reference: a linear gradient from (x1, y1), ramp position 0, to
 * (x2, y2), position 1, in gradient space; pad spread, no stops. */
ZELTRA_API zeltra_gradient_t* zeltra_gradient_create_linear(double x1, double y1, double x2, double y2);
/* New reference: a radial gradient from the focal circle (fx, fy, fr) at
 * position 0 to the end circle (cx, cy, cr) at position 1. */
ZELTRA_API zeltra_gradient_t* zeltra_gradient_create_radial(double cx, double cy, double cr, double fx, double fy,
                                                            double fr);
/* Adds a reference; returns gradient (null for null). */
ZELTRA_API zeltra_gradient_t* zeltra_gradient_reference(zeltra_gradient_t* gradient);
/* Drops a reference; at zero frees the gradient (null: nothing). */
ZELTRA_API void zeltra_gradient_destroy(zeltra_gradient_t* gradient);
/* The reference count (0 for null). */
ZELTRA_API int zeltra_gradient_get_reference_count(const zeltra_gradient_t* gradient);
/* Linear or radial. */
ZELTRA_API zeltra_gradient_type_t zeltra_gradient_get_type(const zeltra_gradient_t* gradient);
/* What lies beyond the ramp's ends. */
ZELTRA_API void zeltra_gradient_set_spread(zeltra_gradient_t* gradient, zeltra_spread_method_t spread);
ZELTRA_API zeltra_spread_method_t zeltra_gradient_get_spread(const zeltra_gradient_t* gradient);
/* Gradient space to user space (identity at creation). */
ZELTRA_API void zeltra_gradient_set_matrix(zeltra_gradient_t* gradient, const zeltra_matrix_t* matrix);
ZELTRA_API void zeltra_gradient_get_matrix(const zeltra_gradient_t* gradient, zeltra_matrix_t* matrix);
/* Opacity, clamped to [0, 1] (NaN is 0). */
ZELTRA_API void zeltra_gradient_set_opacity(zeltra_gradient_t* gradient, double opacity);
ZELTRA_API double zeltra_gradient_get_opacity(const zeltra_gradient_t* gradient);
/* Replaces the two points (the kind is not changed). */
ZELTRA_API void zeltra_gradient_set_values_linear(zeltra_gradient_t* gradient, double x1, double y1, double x2,
                                                  double y2);
/* Reads the two points; null outputs are skipped. */
ZELTRA_API void zeltra_gradient_get_values_linear(const zeltra_gradient_t* gradient, double* x1, double* y1,
                                                  double* x2, double* y2);
/* Replaces the two circles (the kind is not changed). */
ZELTRA_API void zeltra_gradient_set_values_radial(zeltra_gradient_t* gradient, double cx, double cy, double cr,
                                                  double fx, double fy, double fr);
/* Reads the two circles; null outputs are skipped. */
ZELTRA_API void zeltra_gradient_get_values_radial(const zeltra_gradient_t* gradient, double* cx, double* cy,
                                                  double* cr, double* fx, double* fy, double* fr);
/* Adds an opaque stop.  Stops stay sorted by offset (clamped to [0, 1]);
 * equal offsets keep the order added, which makes a hard edge. */
ZELTRA_API void zeltra_gradient_add_stop_rgb(zeltra_gradient_t* gradient, double offset, double r, double g,
                                             double b);
/* Adds a stop with alpha. */
ZELTRA_API void zeltra_gradient_add_stop_rgba(zeltra_gradient_t* gradient, double offset, double r, double g,
                                              double b, double a);
/* Adds a stop with a colour record. */
ZELTRA_API void zeltra_gradient_add_stop_color(zeltra_gradient_t* gradient, double offset,
                                               const zeltra_color_t* color);
/* Adds a copy of a stop record. */
ZELTRA_API void zeltra_gradient_add_stop(zeltra_gradient_t* gradient, const zeltra_gradient_stop_t* stop);
/* Removes the stops, keeping the storage; a gradient without stops draws nothing. */
ZELTRA_API void zeltra_gradient_clear_stops(zeltra_gradient_t* gradient);
/* Number of stops. */
ZELTRA_API int zeltra_gradient_get_stop_count(const zeltra_gradient_t* gradient);
/* The gradient's own stop array (borrowed; valid until the next add). */
ZELTRA_API const zeltra_gradient_stop_t* zeltra_gradient_get_stops(const zeltra_gradient_t* gradient);

/* New reference: a plain texture of surface (it takes its own reference;
 * null allowed, drawing it draws nothing), identity matrix, opacity 1. */
ZELTRA_API zeltra_texture_t* zeltra_texture_create(zeltra_surface_t* surface);
/* Adds a reference; returns texture (null for null). */
ZELTRA_API zeltra_texture_t* zeltra_texture_reference(zeltra_texture_t* texture);
/* Drops a reference; at zero drops its surface and frees it (null: nothing). */
ZELTRA_API void zeltra_texture_destroy(zeltra_texture_t* texture);
/* The reference count (0 for null). */
ZELTRA_API int zeltra_texture_get_reference_count(const zeltra_texture_t* texture);
/* Plain (drawn once) or tiled (repeated in both directions). */
ZELTRA_API void zeltra_texture_set_type(zeltra_texture_t* texture, zeltra_texture_type_t type);
ZELTRA_API zeltra_texture_type_t zeltra_texture_get_type(const zeltra_texture_t* texture);
/* Texture space (surface pixels) to user space. */
ZELTRA_API void zeltra_texture_set_matrix(zeltra_texture_t* texture, const zeltra_matrix_t* matrix);
ZELTRA_API void zeltra_texture_get_matrix(const zeltra_texture_t* texture, zeltra_matrix_t* matrix);
/* Replaces the surface (takes the new reference first; null allowed). */
ZELTRA_API void zeltra_texture_set_surface(zeltra_texture_t* texture, zeltra_surface_t* surface);
/* The surface (borrowed). */
ZELTRA_API zeltra_surface_t* zeltra_texture_get_surface(const zeltra_texture_t* texture);
/* Opacity, clamped to [0, 1] (NaN is 0). */
ZELTRA_API void zeltra_texture_set_opacity(zeltra_texture_t* texture, double opacity);
ZELTRA_API double zeltra_texture_get_opacity(const zeltra_texture_t* texture);
/* Sampling filter, stored as given (nearest at creation). */
ZELTRA_API void zeltra_texture_set_filter(zeltra_texture_t* texture, zeltra_texture_filter_t filter);
ZELTRA_API zeltra_texture_filter_t zeltra_texture_get_filter(const zeltra_texture_t* texture);

/* New reference: an opaque colour paint (channels clamped). */
ZELTRA_API zeltra_paint_t* zeltra_paint_create_rgb(double r, double g, double b);
/* New reference: a colour paint with alpha. */
ZELTRA_API zeltra_paint_t* zeltra_paint_create_rgba(double r, double g, double b, double a);
/* New reference: a colour paint from a colour record. */
ZELTRA_API zeltra_paint_t* zeltra_paint_create_color(const zeltra_color_t* color);
/* New reference: a paint over a new linear gradient that it alone holds. */
ZELTRA_API zeltra_paint_t* zeltra_paint_create_linear(double x1, double y1, double x2, double y2);
/* New reference: a paint over a new radial gradient that it alone holds. */
ZELTRA_API zeltra_paint_t* zeltra_paint_create_radial(double cx, double cy, double cr, double fx, double fy, double fr);
/* New reference: a paint sharing the caller's gradient (its own reference). */
ZELTRA_API zeltra_paint_t* zeltra_paint_create_gradient(zeltra_gradient_t* gradient);
/* New reference: a paint sharing the caller's texture (its own reference). */
ZELTRA_API zeltra_paint_t* zeltra_paint_create_texture(zeltra_texture_t* texture);
/* New reference: a paint over a new plain texture of surface. */
ZELTRA_API zeltra_paint_t* zeltra_paint_create_for_surface(zeltra_surface_t* surface);
/* Adds a reference; returns paint (null for null). */
ZELTRA_API zeltra_paint_t* zeltra_paint_reference(zeltra_paint_t* paint);
/* Drops a reference; at zero drops its source and frees it (null: nothing). */
ZELTRA_API void zeltra_paint_destroy(zeltra_paint_t* paint);
/* The reference count (0 for null). */
ZELTRA_API int zeltra_paint_get_reference_count(const zeltra_paint_t* paint);
/* Colour, gradient or texture. */
ZELTRA_API zeltra_paint_type_t zeltra_paint_get_type(const zeltra_paint_t* paint);
/* The colour of a colour paint (borrowed), else null. */
ZELTRA_API const zeltra_color_t* zeltra_paint_get_color(const zeltra_paint_t* paint);
/* The gradient of a gradient paint (borrowed), else null. */
ZELTRA_API zeltra_gradient_t* zeltra_paint_get_gradient(const zeltra_paint_t* paint);
/* The texture of a texture paint (borrowed), else null. */
ZELTRA_API zeltra_texture_t* zeltra_paint_get_texture(const zeltra_paint_t* paint);

/* ======================================================================
 * Fonts: font data (file bytes), faces (font units, y up) and sized fonts
 * (user units, y down, baseline at y = 0)
 * ====================================================================== */

/* New reference: font data over size bytes; with owns non-zero the bytes
 * (from malloc) pass to the object and are freed with it, otherwise they
 * must outlive every face made from them. */
ZELTRA_API zeltra_font_data_t* zeltra_font_data_load_from_memory(unsigned char* data, int size, int owns);
/* New reference: font data owning a whole file's bytes; null if the file
 * cannot be opened or read in full. */
ZELTRA_API zeltra_font_data_t* zeltra_font_data_load_from_file(const char* filename);
/* Adds a reference; returns data (null for null). */
ZELTRA_API zeltra_font_data_t* zeltra_font_data_reference(zeltra_font_data_t* data);
/* Drops a reference; at zero frees owned bytes and the record (null: nothing). */
ZELTRA_API void zeltra_font_data_destroy(zeltra_font_data_t* data);
/* The reference count (0 for null). */
ZELTRA_API int zeltra_font_data_get_reference_count(const zeltra_font_data_t* data);
/* Number of faces: 1 for a font, the count for a collection, 0 for no font. */
ZELTRA_API int zeltra_font_data_face_count(const zeltra_font_data_t* data);

/* New reference: the face whose table directory starts at byte offset of
 * the data (0 for a plain font file); null for null data or bytes that fail
 * validation.  The face takes its own reference to the data. */
ZELTRA_API zeltra_font_face_t* zeltra_font_face_load_from_data(zeltra_font_data_t* data, int offset);
/* New reference: the first face of bytes in memory (owns as for font data;
 * owned bytes are freed at once when loading fails). */
ZELTRA_API zeltra_font_face_t* zeltra_font_face_load_from_memory(unsigned char* data, int size, int owns);
/* New reference: the first face of a file; null if it cannot be read or is no font. */
ZELTRA_API zeltra_font_face_t* zeltra_font_face_load_from_file(const char* filename);
/* Adds a reference; returns face (null for null). */
ZELTRA_API zeltra_font_face_t* zeltra_font_face_reference(zeltra_font_face_t* face);
/* Drops a reference; at zero frees the glyph cache and drops the data (null: nothing). */
ZELTRA_API void zeltra_font_face_destroy(zeltra_font_face_t* face);
/* The reference count (0 for null). */
ZELTRA_API int zeltra_font_face_get_reference_count(const zeltra_font_face_t* face);
/* Ascent above the baseline, font units. */
ZELTRA_API double zeltra_font_face_get_ascent(const zeltra_font_face_t* face);
/* Descent, font units (negative below the baseline). */
ZELTRA_API double zeltra_font_face_get_descent(const zeltra_font_face_t* face);
/* Line gap, font units. */
ZELTRA_API double zeltra_font_face_get_line_gap(const zeltra_font_face_t* face);
/* Baseline-to-baseline distance: ascent - descent + line gap, font units. */
ZELTRA_API double zeltra_font_face_get_leading(const zeltra_font_face_t* face);
/* The font's bounding box, font units. */
ZELTRA_API void zeltra_font_face_get_extents(const zeltra_font_face_t* face, zeltra_rect_t* extents);
/* The font's kerning of a codepoint pair, font units: from its GPOS pair
 * adjustments when it has a GPOS table, else from its kern table; 0
 * without either. */
ZELTRA_API double zeltra_font_face_get_kerning(const zeltra_font_face_t* face, int first, int second);
/* Font units to user units for a font of that em size (single precision). */
ZELTRA_API double zeltra_font_face_get_scale(const zeltra_font_face_t* face, double size);
/* Writes the matrix (s, 0, 0, -s, 0, 0) for s = zeltra_font_face_get_scale. */
ZELTRA_API void zeltra_font_face_get_matrix(const zeltra_font_face_t* face, double size, zeltra_matrix_t* matrix);
/* The cached glyph outline, font units, with a new reference; treat it as
 * read-only.  While the caller holds it, it stays this glyph: a later query
 * that refills the cache entry gives the entry a new path.  Missing glyphs
 * give glyph 0. */
ZELTRA_API zeltra_path_t* zeltra_font_face_get_char_path(zeltra_font_face_t* face, int codepoint);
/* The glyph's box, font units ((0, 0, 0, 0) for an empty glyph). */
ZELTRA_API void zeltra_font_face_get_char_extents(zeltra_font_face_t* face, int codepoint, zeltra_rect_t* extents);
/* The glyph's advance width, font units. */
ZELTRA_API double zeltra_font_face_get_char_advance(zeltra_font_face_t* face, int codepoint);
/* Always null: faces carry no names. */
ZELTRA_API const char* zeltra_font_face_get_style(const zeltra_font_face_t* face);
ZELTRA_API const char* zeltra_font_face_get_family(const zeltra_font_face_t* face);

/* New reference: face at an em size in user units (its own reference to
 * the face); null for a null face. */
ZELTRA_API zeltra_font_t* zeltra_font_load_from_face(zeltra_font_face_t* face, double size);
/* New reference: a font over the first face of bytes in memory; null when it fails. */
ZELTRA_API zeltra_font_t* zeltra_font_load_from_memory(unsigned char* data, int size, int owns, double font_size);
/* New reference: a font over the first face of a file; null when it fails. */
ZELTRA_API zeltra_font_t* zeltra_font_load_from_file(const char* filename, double size);
/* New reference: a font over the face at a byte offset of font data. */
ZELTRA_API zeltra_font_t* zeltra_font_load_from_data(zeltra_font_data_t* data, int offset, double size);
/* Adds a reference; returns font (null for null). */
ZELTRA_API zeltra_font_t* zeltra_font_reference(zeltra_font_t* font);
/* Drops a reference; at zero drops the face and frees it (null: nothing). */
ZELTRA_API void zeltra_font_destroy(zeltra_font_t* font);
/* The reference count (0 for null). */
ZELTRA_API int zeltra_font_get_reference_count(const zeltra_font_t* font);
/* The face (borrowed). */
ZELTRA_API zeltra_font_face_t* zeltra_font_get_face(const zeltra_font_t* font);
/* Replaces the face (takes the new reference first). */
ZELTRA_API void zeltra_font_set_face(zeltra_font_t* font, zeltra_font_face_t* face);
/* Em size in user units. */
ZELTRA_API void zeltra_font_set_size(zeltra_font_t* font, double size);
ZELTRA_API double zeltra_font_get_size(const zeltra_font_t* font);
/* Always null. */
ZELTRA_API const char* zeltra_font_get_style(const zeltra_font_t* font);
ZELTRA_API const char* zeltra_font_get_family(const zeltra_font_t* font);
/* Font units to user units. */
ZELTRA_API double zeltra_font_get_scale(const zeltra_font_t* font);
/* Pair kerning in the text functions below (advance, extents and path,
 * and so in zeltra_text): with on non-zero, each character after the first
 * moves by the kerning of its pair with the character before it
 * (zeltra_font_get_kerning); with on 0 (the default) glyphs follow their
 * advances alone. */
ZELTRA_API void zeltra_font_set_kerning_enabled(zeltra_font_t* font, int on);
/* 1 when the text functions kern, else 0. */
ZELTRA_API int zeltra_font_get_kerning_enabled(const zeltra_font_t* font);
/* The face's metrics in user units. */
ZELTRA_API double zeltra_font_get_ascent(const zeltra_font_t* font);
ZELTRA_API double zeltra_font_get_descent(const zeltra_font_t* font);
ZELTRA_API double zeltra_font_get_line_gap(const zeltra_font_t* font);
ZELTRA_API double zeltra_font_get_leading(const zeltra_font_t* font);
ZELTRA_API double zeltra_font_get_kerning(const zeltra_font_t* font, int first, int second);
ZELTRA_API double zeltra_font_get_char_advance(const zeltra_font_t* font, int codepoint);
/* New reference: the glyph outline with its origin at (0, 0), user units. */
ZELTRA_API zeltra_path_t* zeltra_font_get_char_path(const zeltra_font_t* font, int codepoint);
/* The glyph's box, user units. */
ZELTRA_API void zeltra_font_get_char_extents(const zeltra_font_t* font, int codepoint, zeltra_rect_t* extents);
/* The font's bounding box, user units. */
ZELTRA_API void zeltra_font_get_extents(const zeltra_font_t* font, zeltra_rect_t* extents);
/* Total advance of length bytes of UTF-8 text (<= 0 is empty). */
ZELTRA_API double zeltra_font_get_textn_advance(const zeltra_font_t* font, const char* utf8, int length);
/* The same for zero-terminated text. */
ZELTRA_API double zeltra_font_get_text_advance(const zeltra_font_t* font, const char* utf8);
/* Union of the placed glyph boxes; the invalid rectangle for empty text. */
ZELTRA_API void zeltra_font_get_textn_extents(const zeltra_font_t* font, const char* utf8, int length,
                                              zeltra_rect_t* extents);
/* The same for zero-terminated text. */
ZELTRA_API void zeltra_font_get_text_extents(const zeltra_font_t* font, const char* utf8, zeltra_rect_t* extents);
/* New reference: every glyph of the text placed from the origin. */
ZELTRA_API zeltra_path_t* zeltra_font_get_textn_path(const zeltra_font_t* font, const char* utf8, int length);
/* The same for zero-terminated text. */
ZELTRA_API zeltra_path_t* zeltra_font_get_text_path(const zeltra_font_t* font, const char* utf8);

/* ======================================================================
 * Rectangles and matrices (values in caller storage; no null pointers)
 * ====================================================================== */

/* Stores the four values. */
ZELTRA_API void zeltra_rect_init(zeltra_rect_t* rect, double x, double y, double w, double h);
/* (0, 0, 0, 0). */
ZELTRA_API void zeltra_rect_init_empty(zeltra_rect_t* rect);
/* (0, 0, -1, -1): no rectangle; a union started from it takes the first real one. */
ZELTRA_API void zeltra_rect_init_invalid(zeltra_rect_t* rect);
/* 1 when w <= 0 or h <= 0. */
ZELTRA_API int zeltra_rect_empty(const zeltra_rect_t* rect);
/* 1 when w < 0 or h < 0. */
ZELTRA_API int zeltra_rect_invalid(const zeltra_rect_t* rect);
/* rect becomes the bounding box of both; an invalid one is skipped. */
ZELTRA_API void zeltra_rect_unite(zeltra_rect_t* rect, const zeltra_rect_t* source);
/* rect becomes the common part; disjoint rectangles give an invalid result. */
ZELTRA_API void zeltra_rect_intersect(zeltra_rect_t* rect, const zeltra_rect_t* source);

/* Stores the six values in field order. */
ZELTRA_API void zeltra_matrix_init(zeltra_matrix_t* matrix, double m00, double m10, double m01,
                                   double m11, double m02, double m12);
/* (1, 0, 0, 1, 0, 0). */
ZELTRA_API void zeltra_matrix_init_identity(zeltra_matrix_t* matrix);
/* Translation by (x, y). */
ZELTRA_API void zeltra_matrix_init_translate(zeltra_matrix_t* matrix, double x, double y);
/* Scale by (x, y). */
ZELTRA_API void zeltra_matrix_init_scale(zeltra_matrix_t* matrix, double x, double y);
/* Shear by the angles x and y (radians): (1, tan y, tan x, 1, 0, 0). */
ZELTRA_API void zeltra_matrix_init_shear(zeltra_matrix_t* matrix, double x, double y);
/* Rotation by radians about the origin. */
ZELTRA_API void zeltra_matrix_init_rotate(zeltra_matrix_t* matrix, double radians);
/* Rotation by radians about the point (x, y). */
ZELTRA_API void zeltra_matrix_init_rotate_translate(zeltra_matrix_t* matrix, double radians, double x, double y);
/* matrix = a followed by b (points go through a, then b); matrix may be a or b. */
ZELTRA_API void zeltra_matrix_multiply(zeltra_matrix_t* matrix, const zeltra_matrix_t* a, const zeltra_matrix_t* b);
/* The relative forms apply the new operation before the existing matrix. */
ZELTRA_API void zeltra_matrix_translate(zeltra_matrix_t* matrix, double x, double y);
ZELTRA_API void zeltra_matrix_scale(zeltra_matrix_t* matrix, double x, double y);
ZELTRA_API void zeltra_matrix_shear(zeltra_matrix_t* matrix, double x, double y);
ZELTRA_API void zeltra_matrix_rotate(zeltra_matrix_t* matrix, double radians);
ZELTRA_API void zeltra_matrix_rotate_translate(zeltra_matrix_t* matrix, double radians, double x, double y);
/* Inverts in place and returns 1, or returns 0 (matrix untouched) when the
 * determinant is exactly 0. */
ZELTRA_API int zeltra_matrix_invert(zeltra_matrix_t* matrix);
/* Maps the point (x, y) into *xout, *yout. */
ZELTRA_API void zeltra_matrix_map(const zeltra_matrix_t* matrix, double x, double y, double* xout, double* yout);
/* Maps a point record; dst may be src. */
ZELTRA_API void zeltra_matrix_map_point(const zeltra_matrix_t* matrix, const zeltra_point_t* src, zeltra_point_t* dst);
/* Bounding box of the mapped rectangle; dst may be src. */
ZELTRA_API void zeltra_matrix_map_rect(const zeltra_matrix_t* matrix, const zeltra_rect_t* src, zeltra_rect_t* dst);

/* ======================================================================
 * Lower level: dash patterns, span lists, graphics states and blending.
 * The canvas uses these; they are exported for callers that build their
 * own drawing loop.
 * ====================================================================== */

/* New pattern (one owner, freed with zeltra_dash_destroy) with a copy of
 * the lengths; null for null data, count <= 0, a negative or non-finite
 * length, lengths that sum to zero or less, or a non-finite offset. */
ZELTRA_API zeltra_dash_t* zeltra_dash_create(double offset, const double* data, int count);
/* Copy (null for null). */
ZELTRA_API zeltra_dash_t* zeltra_dash_clone(const zeltra_dash_t* dash);
/* Frees the pattern; nothing for null. */
ZELTRA_API void zeltra_dash_destroy(zeltra_dash_t* dash);
/* New reference: the dashes of path as open polylines; a pattern that would
 * cut it into more than 1,000,000 dashes (or a null pattern) gives the
 * flattened path undashed, and a path whose curves are too large to flatten
 * (past 2^22 points) gives a copy of itself. */
ZELTRA_API zeltra_path_t* zeltra_dash_path(const zeltra_dash_t* dash, const zeltra_path_t* path);

/* New empty span list (one owner, freed with zeltra_rle_destroy). */
ZELTRA_API zeltra_rle_t* zeltra_rle_create(void);
/* Frees the list; nothing for null. */
ZELTRA_API void zeltra_rle_destroy(zeltra_rle_t* rle);
/* New list: a copy (null for null). */
ZELTRA_API zeltra_rle_t* zeltra_rle_clone(const zeltra_rle_t* rle);
/* Removes the spans, keeping the storage. */
ZELTRA_API void zeltra_rle_clear(zeltra_rle_t* rle);
/* Appends the coverage of path under matrix, cut to clip (device pixels;
 * null: the span format's range); stroke (null: a fill with the given rule)
 * selects the stroke of the path.  NaN coordinates draw nothing; a record
 * that cannot be appended to (see zeltra_rle_t) is left as it is. */
ZELTRA_API void zeltra_rle_rasterize(zeltra_rle_t* rle, const zeltra_path_t* path, const zeltra_matrix_t* matrix,
                                     const zeltra_rect_t* clip, const zeltra_stroke_data_t* stroke,
                                     zeltra_fill_rule_t winding);
/* New list: the product of both masks (coverages multiplied / 255). */
ZELTRA_API zeltra_rle_t* zeltra_rle_intersection(const zeltra_rle_t* a, const zeltra_rle_t* b);
/* rle becomes its product with clip; nothing if either is null. */
ZELTRA_API void zeltra_rle_intersect(zeltra_rle_t* rle, const zeltra_rle_t* clip);

/* New state with the canvas defaults (one owner). */
ZELTRA_API zeltra_state_t* zeltra_state_create(void);
/* New state: clip and dash deep-copied, paint and font shared by reference. */
ZELTRA_API zeltra_state_t* zeltra_state_clone(const zeltra_state_t* state);
/* Frees the state, its clip and dash, and drops its paint and font. */
ZELTRA_API void zeltra_state_destroy(zeltra_state_t* state);

/* Paints the current source through rle with the state's operator and
 * opacity.  Spans are cut to the canvas's surface (rows outside it skipped,
 * columns cut to its width), so a list rasterized without a clip, or built
 * by hand, is safe. */
ZELTRA_API void zeltra_blend(zeltra_t* canvas, const zeltra_rle_t* rle);
/* The same with a solid colour (null: nothing). */
ZELTRA_API void zeltra_blend_color(zeltra_t* canvas, const zeltra_rle_t* rle, const zeltra_color_t* color);
/* The same with a gradient (null or no stops: nothing). */
ZELTRA_API void zeltra_blend_gradient(zeltra_t* canvas, const zeltra_rle_t* rle, const zeltra_gradient_t* gradient);
/* The same with a texture (null, or without pixels: nothing). */
ZELTRA_API void zeltra_blend_texture(zeltra_t* canvas, const zeltra_rle_t* rle, const zeltra_texture_t* texture);

#ifdef __cplusplus
}
#endif

#endif /* ZELTRA_H */
