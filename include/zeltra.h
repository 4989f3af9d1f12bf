/*
 * zeltra.h - a small 2-D vector graphics library with an immediate-mode
 * canvas.  Plain C, usable from C99 and C++.
 *
 * Conventions
 * - Counted objects (surface, path, gradient, texture, paint, font data,
 *   face, font, canvas) start with one reference that belongs to the caller
 *   of the creating function.  _reference adds one and returns its argument,
 *   _destroy drops one and frees at zero, _get_reference_count reads it; all
 *   three accept null.  Other functions need valid (non-null) objects unless
 *   the comment says otherwise.
 * - Getters return borrowed pointers: no reference is added.
 * - Geometry is in double-precision user coordinates; the canvas matrix maps
 *   them to device pixels when a path is filled, stroked or clipped.
 *   Angles are in radians, y grows downwards.
 * - Pixels are native-endian 32-bit premultiplied ARGB words.
 * - Enumerations are plain 32-bit integers; values outside a list are
 *   stored as given and read as the documented fallback.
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
 * Value records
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
    int16_t x;        /* first column */
    int16_t y;        /* row */
    uint16_t len;     /* number of pixels */
    uint8_t coverage; /* 0..255, 255 is fully covered */
} zeltra_span_t;

/* A span list: device-space coverage mask, spans sorted by row then column.
 * Owned by exactly one holder; not reference counted. */
typedef struct zeltra_rle_t {
    zeltra_span_t* spans; /* owned; null while capacity is 0 */
    int32_t size;         /* spans in use */
    int32_t capacity;     /* spans allocated */
    struct {
        int32_t x, y, w, h;
    } bbox;               /* box of the spans in whole pixels; zeros when empty */
} zeltra_rle_t;

/* A dash pattern: lengths dash, gap, dash, ... in user units, and the
 * distance into the pattern at which every sub-path starts. */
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

typedef int32_t zeltra_gradient_type_t;
enum { zeltra_gradient_type_linear = 0, zeltra_gradient_type_radial = 1 };

/* Spread outside the ramp; any other value acts as pad. */
typedef int32_t zeltra_spread_method_t;
enum { zeltra_spread_method_pad = 0, zeltra_spread_method_reflect = 1, zeltra_spread_method_repeat = 2 };

/* Texture kind; any value other than plain acts as tiled. */
typedef int32_t zeltra_texture_type_t;
enum { zeltra_texture_type_plain = 0, zeltra_texture_type_tiled = 1 };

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

/* Composition operator; a drawing call with any other value draws nothing. */
typedef int32_t zeltra_operator_t;
enum {
    zeltra_operator_src = 0,      /* replace */
    zeltra_operator_src_over = 1, /* source over destination */
    zeltra_operator_dst_in = 2,   /* keep destination where the source is */
    zeltra_operator_dst_out = 3   /* keep destination where the source is not */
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

typedef struct zeltra_surface_t zeltra_surface_t;       /* pixel buffer */
typedef struct zeltra_path_t zeltra_path_t;             /* vector shape */
typedef struct zeltra_gradient_t zeltra_gradient_t;     /* colour ramp */
typedef struct zeltra_texture_t zeltra_texture_t;       /* surface as a paint source */
typedef struct zeltra_paint_t zeltra_paint_t;           /* colour, gradient or texture */
typedef struct zeltra_font_data_t zeltra_font_data_t;   /* bytes of a font file */
typedef struct zeltra_font_face_t zeltra_font_face_t;   /* one font of a file */
typedef struct zeltra_font_t zeltra_font_t;             /* a face at a size */
typedef struct zeltra_state_t zeltra_state_t;           /* graphics state */
typedef struct zeltra_t zeltra_t;                       /* the canvas */

/* ======================================================================
 * Rectangles and matrices (value records in caller storage; no nulls)
 * ====================================================================== */

ZELTRA_API void zeltra_rect_init(zeltra_rect_t* rect, double x, double y, double w, double h);
/* (0, 0, 0, 0). */
ZELTRA_API void zeltra_rect_init_empty(zeltra_rect_t* rect);
/* (0, 0, -1, -1): no rectangle; a union started from it takes the first real one. */
ZELTRA_API void zeltra_rect_init_invalid(zeltra_rect_t* rect);
/* 1 when w <= 0 or h <= 0. */
ZELTRA_API int zeltra_rect_empty(const zeltra_rect_t* rect);
/* 1 when w < 0 or h < 0. */
ZELTRA_API int zeltra_rect_invalid(const zeltra_rect_t* rect);
/* rect becomes the bounding box of rect and source (invalid ones are skipped). */
ZELTRA_API void zeltra_rect_unite(zeltra_rect_t* rect, const zeltra_rect_t* source);
/* rect becomes the common part; disjoint rectangles give an invalid result. */
ZELTRA_API void zeltra_rect_intersect(zeltra_rect_t* rect, const zeltra_rect_t* source);

ZELTRA_API void zeltra_matrix_init(zeltra_matrix_t* matrix, double m00, double m10, double m01,
                                   double m11, double m02, double m12);
ZELTRA_API void zeltra_matrix_init_identity(zeltra_matrix_t* matrix);
ZELTRA_API void zeltra_matrix_init_translate(zeltra_matrix_t* matrix, double x, double y);
ZELTRA_API void zeltra_matrix_init_scale(zeltra_matrix_t* matrix, double x, double y);
/* Shear by the angles x and y (radians): (1, tan y, tan x, 1, 0, 0). */
ZELTRA_API void zeltra_matrix_init_shear(zeltra_matrix_t* matrix, double x, double y);
ZELTRA_API void zeltra_matrix_init_rotate(zeltra_matrix_t* matrix, double radians);
/* Rotation about the point (x, y). */
ZELTRA_API void zeltra_matrix_init_rotate_translate(zeltra_matrix_t* matrix, double radians, double x, double y);
/* matrix = a followed by b; matrix may be a or b. */
ZELTRA_API void zeltra_matrix_multiply(zeltra_matrix_t* matrix, const zeltra_matrix_t* a, const zeltra_matrix_t* b);
/* The relative forms apply the new operation before the existing matrix. */
ZELTRA_API void zeltra_matrix_translate(zeltra_matrix_t* matrix, double x, double y);
ZELTRA_API void zeltra_matrix_scale(zeltra_matrix_t* matrix, double x, double y);
ZELTRA_API void zeltra_matrix_shear(zeltra_matrix_t* matrix, double x, double y);
ZELTRA_API void zeltra_matrix_rotate(zeltra_matrix_t* matrix, double radians);
ZELTRA_API void zeltra_matrix_rotate_translate(zeltra_matrix_t* matrix, double radians, double x, double y);
/* Inverts in place and returns 1, or returns 0 (matrix untouched) when singular. */
ZELTRA_API int zeltra_matrix_invert(zeltra_matrix_t* matrix);
ZELTRA_API void zeltra_matrix_map(const zeltra_matrix_t* matrix, double x, double y, double* xout, double* yout);
/* dst may be src. */
ZELTRA_API void zeltra_matrix_map_point(const zeltra_matrix_t* matrix, const zeltra_point_t* src, zeltra_point_t* dst);
/* Bounding box of the mapped rectangle; dst may be src. */
ZELTRA_API void zeltra_matrix_map_rect(const zeltra_matrix_t* matrix, const zeltra_rect_t* src, zeltra_rect_t* dst);

/* ======================================================================
 * Surfaces
 * ====================================================================== */

/* New zero-filled surface of width x height pixels (stride width * 4); null
 * for negative sizes, a byte size beyond 2^31 - 1, or when memory runs out. */
ZELTRA_API zeltra_surface_t* zeltra_surface_create(int width, int height);
/* Surface over caller memory, which must outlive it; the library never frees it. */
ZELTRA_API zeltra_surface_t* zeltra_surface_create_for_data(unsigned char* data, int width, int height, int stride);
ZELTRA_API zeltra_surface_t* zeltra_surface_reference(zeltra_surface_t* surface);
ZELTRA_API void zeltra_surface_destroy(zeltra_surface_t* surface);
ZELTRA_API int zeltra_surface_get_reference_count(const zeltra_surface_t* surface);
/* First byte of the first row (borrowed). */
ZELTRA_API unsigned char* zeltra_surface_get_data(const zeltra_surface_t* surface);
ZELTRA_API int zeltra_surface_get_width(const zeltra_surface_t* surface);
ZELTRA_API int zeltra_surface_get_height(const zeltra_surface_t* surface);
/* Bytes from one row to the next. */
ZELTRA_API int zeltra_surface_get_stride(const zeltra_surface_t* surface);
/* Writes an 8-bit RGBA (not premultiplied) PNG file; failures are silent. */
ZELTRA_API void zeltra_surface_write_to_png(const zeltra_surface_t* surface, const char* filename);

/* ======================================================================
 * Paths (user coordinates)
 * ====================================================================== */

/* New empty path. */
ZELTRA_API zeltra_path_t* zeltra_path_create(void);
ZELTRA_API zeltra_path_t* zeltra_path_reference(zeltra_path_t* path);
ZELTRA_API void zeltra_path_destroy(zeltra_path_t* path);
ZELTRA_API int zeltra_path_get_reference_count(const zeltra_path_t* path);
ZELTRA_API int zeltra_path_get_element_count(const zeltra_path_t* path);
/* The element bytes (borrowed; null before the first element). */
ZELTRA_API const zeltra_path_element_t* zeltra_path_get_elements(const zeltra_path_t* path);
ZELTRA_API int zeltra_path_get_point_count(const zeltra_path_t* path);
/* The points (borrowed; null before the first point). */
ZELTRA_API const zeltra_point_t* zeltra_path_get_points(const zeltra_path_t* path);
/* Last point, or (0, 0) for an empty path; either output may be null. */
ZELTRA_API void zeltra_path_get_current_point(const zeltra_path_t* path, double* x, double* y);
ZELTRA_API int zeltra_path_empty(const zeltra_path_t* path);
/* Removes every element, keeping the storage. */
ZELTRA_API void zeltra_path_clear(zeltra_path_t* path);
/* New path with copies of the elements and points. */
ZELTRA_API zeltra_path_t* zeltra_path_clone(const zeltra_path_t* path);
/* New path with every curve flattened to lines and every close turned into a
 * line; past 2^22 points, curves are no longer subdivided (each piece left
 * becomes its chord). */
ZELTRA_API zeltra_path_t* zeltra_path_clone_flat(const zeltra_path_t* path);
/* Maps every point (and the contour start) through matrix in place. */
ZELTRA_API void zeltra_path_transform(zeltra_path_t* path, const zeltra_matrix_t* matrix);

ZELTRA_API void zeltra_path_move_to(zeltra_path_t* path, double x, double y);
ZELTRA_API void zeltra_path_line_to(zeltra_path_t* path, double x, double y);
/* Quadratic curve through control (x1, y1) to (x2, y2), stored as a cubic. */
ZELTRA_API void zeltra_path_quad_to(zeltra_path_t* path, double x1, double y1, double x2, double y2);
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
/* Closed contours, clockwise on screen, each starting with its own move_to. */
ZELTRA_API void zeltra_path_add_rect(zeltra_path_t* path, double x, double y, double w, double h);
ZELTRA_API void zeltra_path_add_round_rect(zeltra_path_t* path, double x, double y, double w, double h,
                                           double rx, double ry);
ZELTRA_API void zeltra_path_add_ellipse(zeltra_path_t* path, double cx, double cy, double rx, double ry);
ZELTRA_API void zeltra_path_add_circle(zeltra_path_t* path, double cx, double cy, double r);
/* Arc of the circle (cx, cy, r) from angle a0 to a1; ccw 1 runs towards
 * decreasing angles.  Starts with a move_to on an empty path, else a line_to. */
ZELTRA_API void zeltra_path_add_arc(zeltra_path_t* path, double cx, double cy, double r, double a0, double a1,
                                    int ccw);
/* Line and arc of the given radius rounding the corner at (x1, y1) towards (x2, y2). */
ZELTRA_API void zeltra_path_arc_to(zeltra_path_t* path, double x1, double y1, double x2, double y2, double radius);
ZELTRA_API void zeltra_path_rel_arc_to(zeltra_path_t* path, double dx1, double dy1, double dx2, double dy2,
                                       double radius);
/* Appends source's elements, mapped through matrix (may be null). */
ZELTRA_API void zeltra_path_add_path(zeltra_path_t* path, const zeltra_path_t* source, const zeltra_matrix_t* matrix);

/* ======================================================================
 * Colours, gradients, textures and paints
 * ====================================================================== */

/* Channels are clamped to [0, 1]; NaN becomes 0. */
ZELTRA_API void zeltra_color_init_rgb(zeltra_color_t* color, double r, double g, double b);
ZELTRA_API void zeltra_color_init_rgba(zeltra_color_t* color, double r, double g, double b, double a);
/* 8-bit channels: the low byte of each argument, divided by 255. */
ZELTRA_API void zeltra_color_init_rgb8(zeltra_color_t* color, int r, int g, int b);
ZELTRA_API void zeltra_color_init_rgba8(zeltra_color_t* color, int r, int g, int b, int a);

/* Linear gradient from (x1, y1) at position 0 to (x2, y2) at position 1. */
ZELTRA_API zeltra_gradient_t* zeltra_gradient_create_linear(double x1, double y1, double x2, double y2);
/* Radial gradient from the focal circle (fx, fy, fr) to the end circle (cx, cy, cr). */
ZELTRA_API zeltra_gradient_t* zeltra_gradient_create_radial(double cx, double cy, double cr, double fx, double fy,
                                                            double fr);
ZELTRA_API zeltra_gradient_t* zeltra_gradient_reference(zeltra_gradient_t* gradient);
ZELTRA_API void zeltra_gradient_destroy(zeltra_gradient_t* gradient);
ZELTRA_API int zeltra_gradient_get_reference_count(const zeltra_gradient_t* gradient);
ZELTRA_API zeltra_gradient_type_t zeltra_gradient_get_type(const zeltra_gradient_t* gradient);
ZELTRA_API void zeltra_gradient_set_spread(zeltra_gradient_t* gradient, zeltra_spread_method_t spread);
ZELTRA_API zeltra_spread_method_t zeltra_gradient_get_spread(const zeltra_gradient_t* gradient);
/* Gradient space to user space. */
ZELTRA_API void zeltra_gradient_set_matrix(zeltra_gradient_t* gradient, const zeltra_matrix_t* matrix);
ZELTRA_API void zeltra_gradient_get_matrix(const zeltra_gradient_t* gradient, zeltra_matrix_t* matrix);
/* Clamped to [0, 1]; NaN becomes 0. */
ZELTRA_API void zeltra_gradient_set_opacity(zeltra_gradient_t* gradient, double opacity);
ZELTRA_API double zeltra_gradient_get_opacity(const zeltra_gradient_t* gradient);
ZELTRA_API void zeltra_gradient_set_values_linear(zeltra_gradient_t* gradient, double x1, double y1, double x2,
                                                  double y2);
/* Null outputs are skipped. */
ZELTRA_API void zeltra_gradient_get_values_linear(const zeltra_gradient_t* gradient, double* x1, double* y1,
                                                  double* x2, double* y2);
ZELTRA_API void zeltra_gradient_set_values_radial(zeltra_gradient_t* gradient, double cx, double cy, double cr,
                                                  double fx, double fy, double fr);
ZELTRA_API void zeltra_gradient_get_values_radial(const zeltra_gradient_t* gradient, double* cx, double* cy,
                                                  double* cr, double* fx, double* fy, double* fr);
/* Stops are kept sorted by offset; equal offsets keep the order added. */
ZELTRA_API void zeltra_gradient_add_stop_rgb(zeltra_gradient_t* gradient, double offset, double r, double g,
                                             double b);
ZELTRA_API void zeltra_gradient_add_stop_rgba(zeltra_gradient_t* gradient, double offset, double r, double g,
                                              double b, double a);
ZELTRA_API void zeltra_gradient_add_stop_color(zeltra_gradient_t* gradient, double offset,
                                               const zeltra_color_t* color);
ZELTRA_API void zeltra_gradient_add_stop(zeltra_gradient_t* gradient, const zeltra_gradient_stop_t* stop);
/* Removes the stops, keeping the storage. */
ZELTRA_API void zeltra_gradient_clear_stops(zeltra_gradient_t* gradient);
ZELTRA_API int zeltra_gradient_get_stop_count(const zeltra_gradient_t* gradient);
/* The gradient's own stop array (borrowed; valid until the next add). */
ZELTRA_API const zeltra_gradient_stop_t* zeltra_gradient_get_stops(const zeltra_gradient_t* gradient);

/* New plain texture holding a reference to surface (null allowed). */
ZELTRA_API zeltra_texture_t* zeltra_texture_create(zeltra_surface_t* surface);
ZELTRA_API zeltra_texture_t* zeltra_texture_reference(zeltra_texture_t* texture);
ZELTRA_API void zeltra_texture_destroy(zeltra_texture_t* texture);
ZELTRA_API int zeltra_texture_get_reference_count(const zeltra_texture_t* texture);
ZELTRA_API void zeltra_texture_set_type(zeltra_texture_t* texture, zeltra_texture_type_t type);
ZELTRA_API zeltra_texture_type_t zeltra_texture_get_type(const zeltra_texture_t* texture);
/* Texture space (surface pixels) to user space. */
ZELTRA_API void zeltra_texture_set_matrix(zeltra_texture_t* texture, const zeltra_matrix_t* matrix);
ZELTRA_API void zeltra_texture_get_matrix(const zeltra_texture_t* texture, zeltra_matrix_t* matrix);
/* Takes a reference to the new surface before releasing the old one. */
ZELTRA_API void zeltra_texture_set_surface(zeltra_texture_t* texture, zeltra_surface_t* surface);
ZELTRA_API zeltra_surface_t* zeltra_texture_get_surface(const zeltra_texture_t* texture);
ZELTRA_API void zeltra_texture_set_opacity(zeltra_texture_t* texture, double opacity);
ZELTRA_API double zeltra_texture_get_opacity(const zeltra_texture_t* texture);

/* Colour paints own their (clamped) colour. */
ZELTRA_API zeltra_paint_t* zeltra_paint_create_rgb(double r, double g, double b);
ZELTRA_API zeltra_paint_t* zeltra_paint_create_rgba(double r, double g, double b, double a);
ZELTRA_API zeltra_paint_t* zeltra_paint_create_color(const zeltra_color_t* color);
/* Gradient paints over a new gradient that the paint alone holds. */
ZELTRA_API zeltra_paint_t* zeltra_paint_create_linear(double x1, double y1, double x2, double y2);
ZELTRA_API zeltra_paint_t* zeltra_paint_create_radial(double cx, double cy, double cr, double fx, double fy, double fr);
/* Paints sharing the caller's gradient or texture (a new reference each). */
ZELTRA_API zeltra_paint_t* zeltra_paint_create_gradient(zeltra_gradient_t* gradient);
ZELTRA_API zeltra_paint_t* zeltra_paint_create_texture(zeltra_texture_t* texture);
/* Texture paint over a new plain texture of surface. */
ZELTRA_API zeltra_paint_t* zeltra_paint_create_for_surface(zeltra_surface_t* surface);
ZELTRA_API zeltra_paint_t* zeltra_paint_reference(zeltra_paint_t* paint);
ZELTRA_API void zeltra_paint_destroy(zeltra_paint_t* paint);
ZELTRA_API int zeltra_paint_get_reference_count(const zeltra_paint_t* paint);
ZELTRA_API zeltra_paint_type_t zeltra_paint_get_type(const zeltra_paint_t* paint);
/* Borrowed source of the paint's kind, else null. */
ZELTRA_API const zeltra_color_t* zeltra_paint_get_color(const zeltra_paint_t* paint);
ZELTRA_API zeltra_gradient_t* zeltra_paint_get_gradient(const zeltra_paint_t* paint);
ZELTRA_API zeltra_texture_t* zeltra_paint_get_texture(const zeltra_paint_t* paint);

/* ======================================================================
 * Dash patterns and span lists
 * ====================================================================== */

/* New pattern with a copy of the lengths; null for null data, count <= 0, a
 * negative or non-finite length, lengths that sum to zero or less, or a
 * non-finite offset. */
ZELTRA_API zeltra_dash_t* zeltra_dash_create(double offset, const double* data, int count);
/* Copy (null for null). */
ZELTRA_API zeltra_dash_t* zeltra_dash_clone(const zeltra_dash_t* dash);
/* Frees the pattern; nothing for null. */
ZELTRA_API void zeltra_dash_destroy(zeltra_dash_t* dash);
/* New path (caller destroys) holding the dashes of path as open polylines;
 * a pattern that would cut it into more than 1,000,000 dashes (or a null
 * pattern) gives the flattened path undashed, and a path whose curves are
 * too large to flatten (past 2^22 points) gives a copy of itself. */
ZELTRA_API zeltra_path_t* zeltra_dash_path(const zeltra_dash_t* dash, const zeltra_path_t* path);

/* New empty span list (owned by the caller, freed with zeltra_rle_destroy). */
ZELTRA_API zeltra_rle_t* zeltra_rle_create(void);
ZELTRA_API void zeltra_rle_destroy(zeltra_rle_t* rle);
/* Copy (null for null). */
ZELTRA_API zeltra_rle_t* zeltra_rle_clone(const zeltra_rle_t* rle);
/* Removes the spans, keeping the storage. */
ZELTRA_API void zeltra_rle_clear(zeltra_rle_t* rle);
/* Appends the coverage of path under matrix, cut to clip (device pixels, may
 * be null); stroke (may be null) selects the stroke of the path instead of
 * its fill with the given rule. */
ZELTRA_API void zeltra_rle_rasterize(zeltra_rle_t* rle, const zeltra_path_t* path, const zeltra_matrix_t* matrix,
                                     const zeltra_rect_t* clip, const zeltra_stroke_data_t* stroke,
                                     zeltra_fill_rule_t winding);
/* New list: the product of both masks. */
ZELTRA_API zeltra_rle_t* zeltra_rle_intersection(const zeltra_rle_t* a, const zeltra_rle_t* b);
/* rle becomes its product with clip; nothing if either is null. */
ZELTRA_API void zeltra_rle_intersect(zeltra_rle_t* rle, const zeltra_rle_t* clip);

/* ======================================================================
 * Fonts (font units: y up; sized fonts: user units, y down)
 * ====================================================================== */

/* Font data over caller bytes; with owns non-zero the bytes (from malloc)
 * pass to the object and are freed with it. */
ZELTRA_API zeltra_font_data_t* zeltra_font_data_load_from_memory(unsigned char* data, int size, int owns);
/* Reads a whole file; null if it cannot be opened or read in full. */
ZELTRA_API zeltra_font_data_t* zeltra_font_data_load_from_file(const char* filename);
ZELTRA_API zeltra_font_data_t* zeltra_font_data_reference(zeltra_font_data_t* data);
ZELTRA_API void zeltra_font_data_destroy(zeltra_font_data_t* data);
ZELTRA_API int zeltra_font_data_get_reference_count(const zeltra_font_data_t* data);
/* Number of faces: 1 for a font, the count for a collection, 0 for no font. */
ZELTRA_API int zeltra_font_data_face_count(const zeltra_font_data_t* data);

/* Face at a byte offset of the data (null data or bad bytes give null). */
ZELTRA_API zeltra_font_face_t* zeltra_font_face_load_from_data(zeltra_font_data_t* data, int offset);
ZELTRA_API zeltra_font_face_t* zeltra_font_face_load_from_memory(unsigned char* data, int size, int owns);
ZELTRA_API zeltra_font_face_t* zeltra_font_face_load_from_file(const char* filename);
ZELTRA_API zeltra_font_face_t* zeltra_font_face_reference(zeltra_font_face_t* face);
ZELTRA_API void zeltra_font_face_destroy(zeltra_font_face_t* face);
ZELTRA_API int zeltra_font_face_get_reference_count(const zeltra_font_face_t* face);
ZELTRA_API double zeltra_font_face_get_ascent(const zeltra_font_face_t* face);
ZELTRA_API double zeltra_font_face_get_descent(const zeltra_font_face_t* face);
ZELTRA_API double zeltra_font_face_get_line_gap(const zeltra_font_face_t* face);
/* ascent - descent + line gap. */
ZELTRA_API double zeltra_font_face_get_leading(const zeltra_font_face_t* face);
/* The font's bounding box. */
ZELTRA_API void zeltra_font_face_get_extents(const zeltra_font_face_t* face, zeltra_rect_t* extents);
ZELTRA_API double zeltra_font_face_get_kerning(const zeltra_font_face_t* face, int first, int second);
/* Font units to user units for a font of that em size (single precision). */
ZELTRA_API double zeltra_font_face_get_scale(const zeltra_font_face_t* face, double size);
/* The matrix (s, 0, 0, -s, 0, 0). */
ZELTRA_API void zeltra_font_face_get_matrix(const zeltra_font_face_t* face, double size, zeltra_matrix_t* matrix);
/* Cached glyph outline with a new reference (treat as read-only). */
ZELTRA_API zeltra_path_t* zeltra_font_face_get_char_path(zeltra_font_face_t* face, int codepoint);
ZELTRA_API void zeltra_font_face_get_char_extents(zeltra_font_face_t* face, int codepoint, zeltra_rect_t* extents);
ZELTRA_API double zeltra_font_face_get_char_advance(zeltra_font_face_t* face, int codepoint);
/* Always null. */
ZELTRA_API const char* zeltra_font_face_get_style(const zeltra_font_face_t* face);
ZELTRA_API const char* zeltra_font_face_get_family(const zeltra_font_face_t* face);

/* New font holding a reference to face (null face gives null). */
ZELTRA_API zeltra_font_t* zeltra_font_load_from_face(zeltra_font_face_t* face, double size);
ZELTRA_API zeltra_font_t* zeltra_font_load_from_memory(unsigned char* data, int size, int owns, double font_size);
ZELTRA_API zeltra_font_t* zeltra_font_load_from_file(const char* filename, double size);
ZELTRA_API zeltra_font_t* zeltra_font_load_from_data(zeltra_font_data_t* data, int offset, double size);
ZELTRA_API zeltra_font_t* zeltra_font_reference(zeltra_font_t* font);
ZELTRA_API void zeltra_font_destroy(zeltra_font_t* font);
ZELTRA_API int zeltra_font_get_reference_count(const zeltra_font_t* font);
ZELTRA_API zeltra_font_face_t* zeltra_font_get_face(const zeltra_font_t* font);
ZELTRA_API void zeltra_font_set_face(zeltra_font_t* font, zeltra_font_face_t* face);
/* Em size in user units. */
ZELTRA_API void zeltra_font_set_size(zeltra_font_t* font, double size);
ZELTRA_API double zeltra_font_get_size(const zeltra_font_t* font);
ZELTRA_API const char* zeltra_font_get_style(const zeltra_font_t* font);
ZELTRA_API const char* zeltra_font_get_family(const zeltra_font_t* font);
ZELTRA_API double zeltra_font_get_scale(const zeltra_font_t* font);
ZELTRA_API double zeltra_font_get_ascent(const zeltra_font_t* font);
ZELTRA_API double zeltra_font_get_descent(const zeltra_font_t* font);
ZELTRA_API double zeltra_font_get_line_gap(const zeltra_font_t* font);
ZELTRA_API double zeltra_font_get_leading(const zeltra_font_t* font);
ZELTRA_API double zeltra_font_get_kerning(const zeltra_font_t* font, int first, int second);
ZELTRA_API double zeltra_font_get_char_advance(const zeltra_font_t* font, int codepoint);
/* New path (caller destroys): the glyph at the origin, baseline y = 0. */
ZELTRA_API zeltra_path_t* zeltra_font_get_char_path(const zeltra_font_t* font, int codepoint);
ZELTRA_API void zeltra_font_get_char_extents(const zeltra_font_t* font, int codepoint, zeltra_rect_t* extents);
ZELTRA_API void zeltra_font_get_extents(const zeltra_font_t* font, zeltra_rect_t* extents);
/* UTF-8 text of length bytes (<= 0 is empty), laid out without kerning. */
ZELTRA_API double zeltra_font_get_textn_advance(const zeltra_font_t* font, const char* utf8, int length);
ZELTRA_API double zeltra_font_get_text_advance(const zeltra_font_t* font, const char* utf8);
/* Union of the placed glyph boxes; the invalid rectangle for empty text. */
ZELTRA_API void zeltra_font_get_textn_extents(const zeltra_font_t* font, const char* utf8, int length,
                                              zeltra_rect_t* extents);
ZELTRA_API void zeltra_font_get_text_extents(const zeltra_font_t* font, const char* utf8, zeltra_rect_t* extents);
/* New path (caller destroys) holding every placed glyph. */
ZELTRA_API zeltra_path_t* zeltra_font_get_textn_path(const zeltra_font_t* font, const char* utf8, int length);
ZELTRA_API zeltra_path_t* zeltra_font_get_text_path(const zeltra_font_t* font, const char* utf8);

/* ======================================================================
 * Graphics states
 * ====================================================================== */

/* New state with the defaults (opaque black source, identity, width 1, ...). */
ZELTRA_API zeltra_state_t* zeltra_state_create(void);
/* Copy: clip and dash deep-copied, paint and font shared by reference. */
ZELTRA_API zeltra_state_t* zeltra_state_clone(const zeltra_state_t* state);
ZELTRA_API void zeltra_state_destroy(zeltra_state_t* state);

/* ======================================================================
 * Canvas
 * ====================================================================== */

/* New canvas on surface (takes a reference). */
ZELTRA_API zeltra_t* zeltra_create(zeltra_surface_t* surface);
ZELTRA_API zeltra_t* zeltra_reference(zeltra_t* canvas);
ZELTRA_API void zeltra_destroy(zeltra_t* canvas);
ZELTRA_API int zeltra_get_reference_count(const zeltra_t* canvas);
/* Pushes a copy of the current state. */
ZELTRA_API void zeltra_save(zeltra_t* canvas);
/* Pops the current state; the bottom state is never popped. */
ZELTRA_API void zeltra_restore(zeltra_t* canvas);

/* Sources: the state takes a reference to paint (null draws nothing). */
ZELTRA_API void zeltra_set_source(zeltra_t* canvas, zeltra_paint_t* paint);
ZELTRA_API void zeltra_set_source_rgba(zeltra_t* canvas, double r, double g, double b, double a);
ZELTRA_API void zeltra_set_source_rgb(zeltra_t* canvas, double r, double g, double b);
ZELTRA_API void zeltra_set_source_color(zeltra_t* canvas, const zeltra_color_t* color);
/* Draws surface with its top-left corner at user point (x, y). */
ZELTRA_API void zeltra_set_source_surface(zeltra_t* canvas, zeltra_surface_t* surface, double x, double y);
ZELTRA_API void zeltra_set_source_gradient(zeltra_t* canvas, zeltra_gradient_t* gradient);
ZELTRA_API void zeltra_set_source_texture(zeltra_t* canvas, zeltra_texture_t* texture);
/* Borrowed. */
ZELTRA_API zeltra_paint_t* zeltra_get_source(const zeltra_t* canvas);

ZELTRA_API void zeltra_set_operator(zeltra_t* canvas, zeltra_operator_t op);
ZELTRA_API zeltra_operator_t zeltra_get_operator(const zeltra_t* canvas);
/* Clamped to [0, 1]; NaN becomes 0. */
ZELTRA_API void zeltra_set_opacity(zeltra_t* canvas, double opacity);
ZELTRA_API double zeltra_get_opacity(const zeltra_t* canvas);
ZELTRA_API void zeltra_set_fill_rule(zeltra_t* canvas, zeltra_fill_rule_t rule);
ZELTRA_API zeltra_fill_rule_t zeltra_get_fill_rule(const zeltra_t* canvas);
/* User units. */
ZELTRA_API void zeltra_set_line_width(zeltra_t* canvas, double width);
ZELTRA_API double zeltra_get_line_width(const zeltra_t* canvas);
ZELTRA_API void zeltra_set_line_cap(zeltra_t* canvas, zeltra_line_cap_t cap);
ZELTRA_API zeltra_line_cap_t zeltra_get_line_cap(const zeltra_t* canvas);
ZELTRA_API void zeltra_set_line_join(zeltra_t* canvas, zeltra_line_join_t join);
ZELTRA_API zeltra_line_join_t zeltra_get_line_join(const zeltra_t* canvas);
ZELTRA_API void zeltra_set_miter_limit(zeltra_t* canvas, double limit);
ZELTRA_API double zeltra_get_miter_limit(const zeltra_t* canvas);
/* Copies the lengths; null data or count 0 (or a rejected pattern) means solid. */
ZELTRA_API void zeltra_set_dash(zeltra_t* canvas, double offset, const double* data, int count);
ZELTRA_API double zeltra_get_dash_offset(const zeltra_t* canvas);
/* Borrowed; null without a pattern. */
ZELTRA_API const double* zeltra_get_dash_data(const zeltra_t* canvas);
ZELTRA_API int zeltra_get_dash_count(const zeltra_t* canvas);

/* Transformations act in user space, before the current matrix. */
ZELTRA_API void zeltra_translate(zeltra_t* canvas, double x, double y);
ZELTRA_API void zeltra_scale(zeltra_t* canvas, double x, double y);
ZELTRA_API void zeltra_rotate(zeltra_t* canvas, double radians);
ZELTRA_API void zeltra_transform(zeltra_t* canvas, const zeltra_matrix_t* matrix);
ZELTRA_API void zeltra_set_matrix(zeltra_t* canvas, const zeltra_matrix_t* matrix);
ZELTRA_API void zeltra_identity_matrix(zeltra_t* canvas);
ZELTRA_API void zeltra_get_matrix(const zeltra_t* canvas, zeltra_matrix_t* matrix);

/* The current path, in user coordinates (see the path functions). */
ZELTRA_API void zeltra_move_to(zeltra_t* canvas, double x, double y);
ZELTRA_API void zeltra_line_to(zeltra_t* canvas, double x, double y);
ZELTRA_API void zeltra_quad_to(zeltra_t* canvas, double x1, double y1, double x2, double y2);
ZELTRA_API void zeltra_cubic_to(zeltra_t* canvas, double x1, double y1, double x2, double y2, double x3, double y3);
ZELTRA_API void zeltra_rel_move_to(zeltra_t* canvas, double dx, double dy);
ZELTRA_API void zeltra_rel_line_to(zeltra_t* canvas, double dx, double dy);
ZELTRA_API void zeltra_rel_quad_to(zeltra_t* canvas, double dx1, double dy1, double dx2, double dy2);
ZELTRA_API void zeltra_rel_cubic_to(zeltra_t* canvas, double dx1, double dy1, double dx2, double dy2, double dx3,
                                    double dy3);
ZELTRA_API void zeltra_rect(zeltra_t* canvas, double x, double y, double w, double h);
ZELTRA_API void zeltra_round_rect(zeltra_t* canvas, double x, double y, double w, double h, double rx, double ry);
ZELTRA_API void zeltra_ellipse(zeltra_t* canvas, double cx, double cy, double rx, double ry);
ZELTRA_API void zeltra_circle(zeltra_t* canvas, double cx, double cy, double r);
ZELTRA_API void zeltra_arc(zeltra_t* canvas, double cx, double cy, double r, double a0, double a1, int ccw);
ZELTRA_API void zeltra_add_path(zeltra_t* canvas, const zeltra_path_t* path);
ZELTRA_API void zeltra_new_path(zeltra_t* canvas);
ZELTRA_API void zeltra_close_path(zeltra_t* canvas);
ZELTRA_API void zeltra_get_current_point(const zeltra_t* canvas, double* x, double* y);
/* The canvas's own path (borrowed; may be read or changed). */
ZELTRA_API zeltra_path_t* zeltra_get_path(const zeltra_t* canvas);

/* Drawing: the current path under the current state; _preserve keeps the path. */
ZELTRA_API void zeltra_fill(zeltra_t* canvas);
ZELTRA_API void zeltra_fill_preserve(zeltra_t* canvas);
ZELTRA_API void zeltra_stroke(zeltra_t* canvas);
ZELTRA_API void zeltra_stroke_preserve(zeltra_t* canvas);
/* Narrows the state's clip region to the path. */
ZELTRA_API void zeltra_clip(zeltra_t* canvas);
ZELTRA_API void zeltra_clip_preserve(zeltra_t* canvas);
ZELTRA_API void zeltra_reset_clip(zeltra_t* canvas);
/* Paints the whole clip region (or surface). */
ZELTRA_API void zeltra_paint(zeltra_t* canvas);
/* Device-pixel boxes, not cut to the surface or the clip. */
ZELTRA_API void zeltra_fill_extents(zeltra_t* canvas, zeltra_rect_t* extents);
ZELTRA_API void zeltra_stroke_extents(zeltra_t* canvas, zeltra_rect_t* extents);
/* Box of the clip region, or of the surface without one. */
ZELTRA_API void zeltra_clip_extents(zeltra_t* canvas, zeltra_rect_t* extents);

/* Text: the state's font (null allowed); glyphs are added to the path. */
ZELTRA_API void zeltra_set_font(zeltra_t* canvas, zeltra_font_t* font);
ZELTRA_API zeltra_font_t* zeltra_get_font(const zeltra_t* canvas);
/* Changes the shared font object itself; nothing without a font. */
ZELTRA_API void zeltra_set_font_size(zeltra_t* canvas, double size);
ZELTRA_API double zeltra_get_font_size(const zeltra_t* canvas);
ZELTRA_API void zeltra_char(zeltra_t* canvas, int codepoint, double x, double y);
ZELTRA_API void zeltra_textn(zeltra_t* canvas, const char* utf8, int length, double x, double y);
ZELTRA_API void zeltra_text(zeltra_t* canvas, const char* utf8, double x, double y);

/* ======================================================================
 * Blending (a span list through the current state's paint)
 * ====================================================================== */

/* Paints the current source through rle with the state's operator and opacity. */
ZELTRA_API void zeltra_blend(zeltra_t* canvas, const zeltra_rle_t* rle);
ZELTRA_API void zeltra_blend_color(zeltra_t* canvas, const zeltra_rle_t* rle, const zeltra_color_t* color);
ZELTRA_API void zeltra_blend_gradient(zeltra_t* canvas, const zeltra_rle_t* rle, const zeltra_gradient_t* gradient);
ZELTRA_API void zeltra_blend_texture(zeltra_t* canvas, const zeltra_rle_t* rle, const zeltra_texture_t* texture);

#ifdef __cplusplus
}
#endif

#endif /* ZELTRA_H */
