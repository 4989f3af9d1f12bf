/*
 * sw_ft.h - the fixed-point scan-conversion core of zeltra.
 *
 * Integer-only arithmetic (16.16 scalars and angles, 26.6 coordinates),
 * the outline record read by the rasterizer and the stroker, the
 * anti-aliased rasterizer's function table and the stroker.  Plain C,
 * usable from C99 and C++.
 *
 * SW_FT_Long, SW_FT_Fixed, SW_FT_Pos and SW_FT_Angle are as wide as the
 * platform's native long: 64 bits on Linux x86-64, 32 bits on Linux i386
 * and on both Windows targets.
 */
#ifndef SW_FT_H
#define SW_FT_H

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

/* ---- Scalars --------------------------------------------------------- */

typedef long SW_FT_Long;     /* plain signed integer, native long width */
typedef long SW_FT_Fixed;    /* 16.16 fixed point: 0x10000 is 1.0 */
typedef long SW_FT_Pos;      /* coordinate; 26.6 (64 per pixel) in outlines */
typedef long SW_FT_Angle;    /* degrees in 16.16: 0x10000 is one degree */
typedef uint32_t SW_FT_UInt; /* unsigned 32-bit count */
typedef unsigned char SW_FT_Bool; /* 0 or 1 */
typedef int32_t SW_FT_Error; /* 0 success, -1 invalid argument, -2 invalid outline */

/* A point or difference of two SW_FT_Pos. */
typedef struct SW_FT_Vector {
    SW_FT_Pos x;
    SW_FT_Pos y;
} SW_FT_Vector;

/* A box: in 26.6 from SW_FT_Outline_Get_CBox, in whole pixels as a clip. */
typedef struct SW_FT_BBox {
    SW_FT_Pos xMin;
    SW_FT_Pos yMin;
    SW_FT_Pos xMax;
    SW_FT_Pos yMax;
} SW_FT_BBox;

#define SW_FT_ANGLE_360 0x1680000L /* 360 degrees */
#define SW_FT_ANGLE_180 0xB40000L  /* 180 degrees */
#define SW_FT_ANGLE_90  0x5A0000L  /* 90 degrees */
#define SW_FT_ANGLE_45  0x2D0000L  /* 45 degrees */

/* ---- Fixed-point arithmetic (pure functions) ------------------------- */

/* a * b / 65536, rounded half away from zero (64-bit product). */
ZELTRA_API SW_FT_Long SW_FT_MulFix(SW_FT_Long a, SW_FT_Long b);
/* a * b / c, rounded; c == 0 gives +-0x7FFFFFFF by the sign of a * b. */
ZELTRA_API SW_FT_Long SW_FT_MulDiv(SW_FT_Long a, SW_FT_Long b, SW_FT_Long c);
/* a * 65536 / b, rounded; b == 0 gives +-0x7FFFFFFF by the sign of a. */
ZELTRA_API SW_FT_Long SW_FT_DivFix(SW_FT_Long a, SW_FT_Long b);
/* Cosine of a 16.16-degree angle, as 16.16. */
ZELTRA_API SW_FT_Fixed SW_FT_Cos(SW_FT_Angle angle);
/* Sine of a 16.16-degree angle, as 16.16. */
ZELTRA_API SW_FT_Fixed SW_FT_Sin(SW_FT_Angle angle);
/* Tangent of a 16.16-degree angle, as 16.16. */
ZELTRA_API SW_FT_Fixed SW_FT_Tan(SW_FT_Angle angle);
/* Direction of the vector (x, y) in [-180, 180] degrees; note x comes first. */
ZELTRA_API SW_FT_Angle SW_FT_Atan2(SW_FT_Fixed x, SW_FT_Fixed y);
/* Stores the 16.16 unit vector of angle in *vec. */
ZELTRA_API void SW_FT_Vector_Unit(SW_FT_Vector* vec, SW_FT_Angle angle);
/* Rotates *vec in place by angle. */
ZELTRA_API void SW_FT_Vector_Rotate(SW_FT_Vector* vec, SW_FT_Angle angle);
/* Length of *vec, in the unit of its components. */
ZELTRA_API SW_FT_Fixed SW_FT_Vector_Length(SW_FT_Vector* vec);
/* Length (truncated) and direction of *vec; nothing stored for (0, 0). */
ZELTRA_API void SW_FT_Vector_Polarize(SW_FT_Vector* vec, SW_FT_Fixed* length, SW_FT_Angle* angle);
/* Stores the vector of the given length and direction in *vec. */
ZELTRA_API void SW_FT_Vector_From_Polar(SW_FT_Vector* vec, SW_FT_Fixed length, SW_FT_Angle angle);
/* angle2 - angle1 brought into (-180, 180] degrees. */
ZELTRA_API SW_FT_Angle SW_FT_Angle_Diff(SW_FT_Angle angle1, SW_FT_Angle angle2);

/* ---- Outlines ----------------------------------------------------------- */

/* Point tags; readers look at the two low bits only. */
#define SW_FT_CURVE_TAG_CONIC 0 /* control point of a quadratic arc */
#define SW_FT_CURVE_TAG_ON    1 /* point on the curve */
#define SW_FT_CURVE_TAG_CUBIC 2 /* control point of a cubic arc (3 reads the same) */

/* Outline flag: fill with the even-odd rule instead of non-zero. */
#define SW_FT_OUTLINE_EVEN_ODD_FILL 2

/* A fixed-point outline: 26.6 device points, one tag per point, the index
 * of the last point of each contour and a per-contour open flag.  The
 * counts are 32-bit so outlines are not limited to 32767 points. */
typedef struct SW_FT_Outline {
    int contour_count;           /* number of contours */
    int point_count;             /* number of points */
    SW_FT_Vector* points;        /* point_count points, 26.6 */
    unsigned char* tags;         /* point_count tags */
    int* contour_ends;           /* contour_count last-point indexes */
    unsigned char* contour_open; /* contour_count flags: 1 open, 0 closed */
    int32_t flags;               /* SW_FT_OUTLINE_EVEN_ODD_FILL or 0 */
} SW_FT_Outline;

/* 0 when the outline is empty or well formed, -1 otherwise (null included). */
ZELTRA_API int SW_FT_Outline_Check(const SW_FT_Outline* outline);
/* Control box of all points, 26.6; zeros for no points; nothing for null. */
ZELTRA_API void SW_FT_Outline_Get_CBox(const SW_FT_Outline* outline, SW_FT_BBox* cbox);

/* ---- Anti-aliased rasterizer ----------------------------------------- */

/* One run of pixels with one coverage; the layout of zeltra_span_t. */
typedef struct SW_FT_Span {
    int16_t x;          /* first column */
    int16_t y;          /* row */
    uint16_t len;       /* number of pixels */
    uint8_t coverage;   /* 1..255 */
} SW_FT_Span;

/* Receives a batch of at most 256 spans, valid during the call only. */
typedef void (*SW_FT_SpanFunc)(int count, const SW_FT_Span* spans, void* user);
/* Receives, once per render, the box of every span delivered. */
typedef void (*SW_FT_BboxFunc)(int x, int y, int w, int h, void* user);

#define SW_FT_RASTER_FLAG_AA     1 /* anti-aliased rendering; required */
#define SW_FT_RASTER_FLAG_DIRECT 2 /* spans go to span_func (always so) */
#define SW_FT_RASTER_FLAG_CLIP   4 /* clip to clip_box */

/* Parameters of one render call. */
typedef struct SW_FT_Raster_Params {
    const void* source;       /* the SW_FT_Outline to render */
    int32_t flags;            /* SW_FT_RASTER_FLAG_* */
    SW_FT_SpanFunc span_func; /* may be null: spans are computed and dropped */
    SW_FT_BboxFunc bbox_func; /* may be null: no box is reported */
    void* user;               /* handed to both callbacks */
    SW_FT_BBox clip_box;      /* whole pixels, max exclusive; with FLAG_CLIP */
} SW_FT_Raster_Params;

/* Opaque raster handle; the render entry ignores it. */
typedef struct SW_FT_RasterRec_* SW_FT_Raster;

typedef int (*SW_FT_Raster_NewFunc)(SW_FT_Raster* raster);
typedef void (*SW_FT_Raster_ResetFunc)(SW_FT_Raster raster, unsigned char* pool, unsigned long size);
typedef int (*SW_FT_Raster_RenderFunc)(SW_FT_Raster raster, const SW_FT_Raster_Params* params);
typedef void (*SW_FT_Raster_DoneFunc)(SW_FT_Raster raster);

/* The rasterizer's function table. */
typedef struct SW_FT_Raster_Funcs {
    SW_FT_Raster_NewFunc raster_new;       /* stores a constant handle; returns 0 */
    SW_FT_Raster_ResetFunc raster_reset;   /* does nothing */
    SW_FT_Raster_RenderFunc raster_render; /* renders; -1, -2, 0 or 1 */
    SW_FT_Raster_DoneFunc raster_done;     /* does nothing */
} SW_FT_Raster_Funcs;

/* The anti-aliased rasterizer.  render returns -1 for a null or malformed
 * outline, 0 for an empty one, -2 without SW_FT_RASTER_FLAG_AA, else 1. */
ZELTRA_API extern const SW_FT_Raster_Funcs sw_ft_grays_raster;

/* ---- Stroker ------------------------------------------------------------ */

/* Opaque stroker: turns an outline into the outline of its stroke. */
typedef struct SW_FT_StrokerRec_ SW_FT_Stroker;

typedef int32_t SW_FT_Stroker_LineCap;
#define SW_FT_STROKER_LINECAP_BUTT   0 /* square end at the end point */
#define SW_FT_STROKER_LINECAP_ROUND  1 /* half circle around the end point */
#define SW_FT_STROKER_LINECAP_SQUARE 2 /* square end pushed out by the radius */

typedef int32_t SW_FT_Stroker_LineJoin;
#define SW_FT_STROKER_LINEJOIN_ROUND          0 /* circular arc */
#define SW_FT_STROKER_LINEJOIN_BEVEL          1 /* straight cut */
#define SW_FT_STROKER_LINEJOIN_MITER_VARIABLE 2 /* miter clipped at the limit */
#define SW_FT_STROKER_LINEJOIN_MITER_FIXED    3 /* miter, bevel beyond the limit */

/* Status returned when a border cannot grow (out of memory). */
#define SW_FT_ERR_OUT_OF_MEMORY (-3)

/* Stores a new stroker in *out (freed with SW_FT_Stroker_Done; null when
 * memory runs out); returns 0. */
ZELTRA_API SW_FT_Error SW_FT_Stroker_New(SW_FT_Stroker** out);
/* Empties both borders, keeping their storage; nothing for null. */
ZELTRA_API void SW_FT_Stroker_Rewind(SW_FT_Stroker* stroker);
/* Sets radius (26.6), cap, join and miter limit (16.16, raised to 1.0), then rewinds. */
ZELTRA_API void SW_FT_Stroker_Set(SW_FT_Stroker* stroker, SW_FT_Fixed radius,
                                  SW_FT_Stroker_LineCap line_cap,
                                  SW_FT_Stroker_LineJoin line_join,
                                  SW_FT_Fixed miter_limit);
/* Frees the stroker and its borders; nothing for null. */
ZELTRA_API void SW_FT_Stroker_Done(SW_FT_Stroker* stroker);
/* Strokes a straight segment from the current point to *to (26.6). */
ZELTRA_API SW_FT_Error SW_FT_Stroker_LineTo(SW_FT_Stroker* stroker, const SW_FT_Vector* to);
/* Strokes a quadratic Bezier from the current point. */
ZELTRA_API SW_FT_Error SW_FT_Stroker_ConicTo(SW_FT_Stroker* stroker, const SW_FT_Vector* control,
                                             const SW_FT_Vector* to);
/* Strokes a cubic Bezier from the current point. */
ZELTRA_API SW_FT_Error SW_FT_Stroker_CubicTo(SW_FT_Stroker* stroker, const SW_FT_Vector* control1,
                                             const SW_FT_Vector* control2, const SW_FT_Vector* to);
/* Starts a sub-path at *to; open sub-paths get caps.  Returns 0. */
ZELTRA_API SW_FT_Error SW_FT_Stroker_BeginSubPath(SW_FT_Stroker* stroker, const SW_FT_Vector* to,
                                                  SW_FT_Bool open);
/* Finishes the sub-path with caps (open) or a closing join (closed). */
ZELTRA_API SW_FT_Error SW_FT_Stroker_EndSubPath(SW_FT_Stroker* stroker);
/* Checks and counts border 0 or 1; -1 for null or another border. */
ZELTRA_API SW_FT_Error SW_FT_Stroker_GetBorderCounts(SW_FT_Stroker* stroker, SW_FT_UInt border,
                                                     SW_FT_UInt* num_points, SW_FT_UInt* num_contours);
/* Checks and counts both borders; both outputs are always written. */
ZELTRA_API SW_FT_Error SW_FT_Stroker_GetCounts(SW_FT_Stroker* stroker, SW_FT_UInt* num_points,
                                               SW_FT_UInt* num_contours);
/* Appends a counted (valid) border to the outline, which must have room;
 * an outline without point, tag or contour arrays receives nothing. */
ZELTRA_API void SW_FT_Stroker_ExportBorder(SW_FT_Stroker* stroker, SW_FT_UInt border,
                                           SW_FT_Outline* outline);
/* Exports border 0, then border 1. */
ZELTRA_API void SW_FT_Stroker_Export(SW_FT_Stroker* stroker, SW_FT_Outline* outline);
/* Rewinds and strokes every contour; -1 for null, -2 for a malformed outline. */
ZELTRA_API SW_FT_Error SW_FT_Stroker_ParseOutline(SW_FT_Stroker* stroker, const SW_FT_Outline* outline);

#ifdef __cplusplus
}
#endif

#endif /* SW_FT_H */
