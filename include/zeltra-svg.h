/*
 * zeltra-svg.h - static SVG documents (icons, UI assets) drawn with zeltra.
 * A companion library of its own (libzeltra-svg-64.so, zeltra-svg-64.dll,
 * ...) that uses only zeltra's public API.  include/zeltra-svg.hpp wraps it.
 *
 *     zeltra_svg_error_t error;
 *     zeltra_svg_t* svg = zeltra_svg_load_from_file("icon.svg", &error);
 *     if (!svg) { puts(zeltra_svg_error_message(error)); return; }
 *     zeltra_surface_t* surface = zeltra_svg_render_to_surface(svg, 64, 64, 1);
 *     zeltra_surface_write_to_png(surface, "icon.png");
 *     zeltra_surface_destroy(surface);
 *     zeltra_svg_destroy(svg);
 *
 * What is drawn: svg (viewBox, preserveAspectRatio, nested viewports), g,
 * defs, use, symbol, switch, path, rect, circle, ellipse, line, polyline,
 * polygon; solid colours, linear and radial gradients, clip paths, masks,
 * group opacity; presentation attributes, style="" and a <style> sheet of
 * element, class and id selectors.  Everything else (text, filters,
 * markers, images, patterns, animation, scripts) is skipped without harm
 * and named by zeltra_svg_get_skipped.
 *
 * Hostile input is refused with a reason: more than 64 MiB, nesting deeper
 * than 256 (after use expansion too), entity declarations, use cycles, more
 * than 100,000 rendered elements after use expansion.  Numbers beyond
 * +-1e30 are clamped there.  Every target renders the same pixels.
 *
 * A document is a counted object (see zeltra.h): _reference, _destroy and
 * _get_reference_count accept null.  Rendering does not change it, so one
 * document may be drawn by several threads at once; the setter of the
 * current colour must not run while another thread renders.
 */
#ifndef ZELTRA_SVG_H
#define ZELTRA_SVG_H

#include "zeltra.h"

#ifndef ZELTRA_SVG_API
#  if defined(_WIN32)
#    ifdef ZELTRA_SVG_BUILDING
#      define ZELTRA_SVG_API __declspec(dllexport)
#    else
#      define ZELTRA_SVG_API __declspec(dllimport)
#    endif
#  else
#    define ZELTRA_SVG_API __attribute__((visibility("default")))
#  endif
#endif

#ifdef __cplusplus
extern "C" {
#endif

typedef struct zeltra_svg_t zeltra_svg_t; /* a loaded document (counted) */

/* Why a load failed; zeltra_svg_error_message names each in words. */
typedef int32_t zeltra_svg_error_t;
enum {
    zeltra_svg_error_none = 0,
    zeltra_svg_error_argument = 1,  /* null data or a negative size */
    zeltra_svg_error_file = 2,      /* the file cannot be opened or read */
    zeltra_svg_error_memory = 3,    /* out of memory */
    zeltra_svg_error_too_large = 4, /* more than 64 MiB */
    zeltra_svg_error_encoding = 5,  /* UTF-16 or UTF-32 (only UTF-8 is read) */
    zeltra_svg_error_syntax = 6,    /* not well-formed XML */
    zeltra_svg_error_entity = 7,    /* an entity declaration (no DTD is expanded) */
    zeltra_svg_error_depth = 8,     /* nesting deeper than 256 */
    zeltra_svg_error_use_cycle = 9, /* a use referencing itself or an ancestor */
    zeltra_svg_error_elements = 10, /* over the budget of elements */
    zeltra_svg_error_no_svg = 11    /* the root element is not svg */
};

/* The error's description (a static string; "unknown error" for values
 * outside the list). */
ZELTRA_SVG_API const char* zeltra_svg_error_message(zeltra_svg_error_t error);

/* New reference: the document in size bytes of UTF-8 (a UTF-8 byte order
 * mark is skipped); the bytes are copied.  Null on failure, with the reason
 * in *error (error may be null; it gets zeltra_svg_error_none on success). */
ZELTRA_SVG_API zeltra_svg_t* zeltra_svg_load_from_memory(const void* data, int size, zeltra_svg_error_t* error);
/* New reference: the document in a file (a UTF-8 path on every system). */
ZELTRA_SVG_API zeltra_svg_t* zeltra_svg_load_from_file(const char* filename, zeltra_svg_error_t* error);
/* Adds a reference; returns svg (null for null). */
ZELTRA_SVG_API zeltra_svg_t* zeltra_svg_reference(zeltra_svg_t* svg);
/* Drops a reference; at zero frees the document (null: nothing). */
ZELTRA_SVG_API void zeltra_svg_destroy(zeltra_svg_t* svg);
/* The reference count (0 for null). */
ZELTRA_SVG_API int zeltra_svg_get_reference_count(const zeltra_svg_t* svg);

/* The intrinsic size in px: width and height of the root (absolute units
 * converted at 96 per inch, em as 16 px), else the viewBox's size, else
 * 100 x 100; a percentage takes that share of the viewBox size.  Either
 * output may be null. */
ZELTRA_SVG_API void zeltra_svg_get_size(const zeltra_svg_t* svg, double* width, double* height);
/* 1 and the root's viewBox in *box when it has a valid one, else 0 and
 * *box untouched. */
ZELTRA_SVG_API int zeltra_svg_get_view_box(const zeltra_svg_t* svg, zeltra_rect_t* box);
/* The names of the skipped elements and features the document uses,
 * comma-separated in a fixed order (for example "text, filter"); "" when
 * nothing is skipped.  Borrowed: valid while the document lives. */
ZELTRA_SVG_API const char* zeltra_svg_get_skipped(const zeltra_svg_t* svg);
/* The colour of currentColor where the document sets none (black at load;
 * its alpha counts too). */
ZELTRA_SVG_API void zeltra_svg_set_current_color(zeltra_svg_t* svg, const zeltra_color_t* color);

/* Draws the document at its intrinsic size with its top-left corner at the
 * user origin, under the canvas's matrix and clip (source-over at full
 * opacity, whatever the canvas's operator and opacity); the canvas state
 * is restored afterwards and its current path left empty. */
ZELTRA_SVG_API void zeltra_svg_render(const zeltra_svg_t* svg, zeltra_t* canvas);
/* New reference: a transparent surface of width x height with the document
 * scaled onto it.  With keep_aspect non-zero the scale is uniform and the
 * picture centred, otherwise each axis is stretched to fill.  A width or
 * height <= 0 follows from the other through the intrinsic aspect (both
 * <= 0: the intrinsic size, rounded up).  Null above 16384 px a side or
 * when memory runs out. */
ZELTRA_SVG_API zeltra_surface_t* zeltra_svg_render_to_surface(const zeltra_svg_t* svg, int width, int height,
                                                              int keep_aspect);

#ifdef __cplusplus
}
#endif

#endif /* ZELTRA_SVG_H */
