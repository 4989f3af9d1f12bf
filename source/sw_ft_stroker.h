// sw_ft_stroker.h - the stroker's records: sw_ft_stroker.cpp's own, in a
// header only so that the tests can look inside a stroker.  The rest of the
// library knows the stroker through sw_ft.h and ft_stroker_capacity
// (zeltra-private.h).
#ifndef SW_FT_STROKER_H
#define SW_FT_STROKER_H

#include "sw_ft.h"
#include "zeltra-private.h"

#include <stdint.h>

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

// A loop of the wide-stroke check (ft_stroker_add_piece) whose first point,
// the crossing of the border with the piece's start line, is not known yet.
// Its border holds two points for it, the crossing and the piece's end
// after it, which the loop fills or drops once it is known: the loops of an
// outline are found several at a time, their CORDIC runs side by side.
struct SW_FT_StrokerLoop {
    SW_FT_Vector start; // the border's end before the loop
    SW_FT_Vector end;   // the piece's end on the border
    SW_FT_UInt slot;    // index of the crossing on the border
    int side;
};
constexpr int SW_FT_STROKER_LOOPS = 8; // waiting at most: one CORDIC block of their offsets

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
    ft_trig_memo memo; // kept through SW_FT_Stroker_Set and _Rewind
    SW_FT_StrokerLoop loops[SW_FT_STROKER_LOOPS];
    // Three lines of each waiting loop: end - start, the piece's start -
    // start and the curve's end - end.
    SW_FT_Vector loop_lines[3 * SW_FT_STROKER_LOOPS];
    int loop_count;           // waiting loops, in the order of their slots
    // Set by the tests: loops and the corners of straight segments worked
    // out one at a time as they come, the general path of both.
    SW_FT_Bool one_by_one;
};

#endif // SW_FT_STROKER_H
