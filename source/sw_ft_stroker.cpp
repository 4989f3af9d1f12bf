// sw_ft_stroker.cpp - turns a fixed-point outline into the outline of its
// stroke: two offset borders per sub-path, joins at corners, caps at open
// ends, curves offset piece by piece.  Integer arithmetic only.
//
// Coordinates and the radius may hold any SW_FT_Pos value.  Sums of
// positions wrap around (unsigned arithmetic) instead of overflowing, so
// absurd inputs give absurd outlines but never undefined behaviour.
#include "sw_ft_stroker.h"
#include "zeltra-cpu.h"
#include "zeltra-private.h"

#include <new>

namespace {

using ulong_t = unsigned long; // same width as SW_FT_Pos on every target

// A border holds at most this many points: its indexes are 32-bit signed
// (`start`, the outline's counts).
constexpr uint64_t ft_stroke_border_max_points = INT32_MAX;

// A piece of a curve is offset as one curve of its kind once its direction
// turns by less than this: the smaller the turn, the closer that comes to
// the true offset curve, and the more pieces a curve takes.
constexpr SW_FT_Angle ft_conic_piece_limit = 0x1E0000;  // 30 degrees
constexpr SW_FT_Angle ft_cubic_piece_limit = 0x168000;  // 22.5 degrees
// The pieces of a curve still to stroke wait on a stack in the call frame,
// end point first: each split leaves the two halves where the piece was,
// 2 points further up for a conic and 3 for a cubic.  A piece is split
// only while its first index lies below the limit, 15 halvings deep for a
// conic and 11 for a cubic, and the stack holds the halves of the deepest
// split: 5 points from the last even index below the limit for a conic
// (with one to spare), 7 from the last multiple of 3 for a cubic.
constexpr int ft_conic_split_limit = 30;
constexpr int ft_conic_stack = (ft_conic_split_limit - 1) / 2 * 2 + 5 + 1;
constexpr int ft_cubic_split_limit = 32;
constexpr int ft_cubic_stack = (ft_cubic_split_limit - 1) / 3 * 3 + 7;
static_assert(ft_conic_stack == 34 && ft_cubic_stack == 37, "curve stacks of 34 and 37 points");
// The cubic pieces on the stack, one at every third index.
constexpr int ft_cubic_pieces = ft_cubic_stack / 3;
// The splits of one curve.  The stack bounds how deep they nest, not how
// many there are: a piece at one level can be halved again and again.  A
// curve turns by at most a few full turns, so real curves need a few dozen
// pieces; points near the ends of the coordinate range wrap in the split
// arithmetic and would never settle.  Past this many splits the pieces are
// stroked as they are.
constexpr int ft_max_curve_splits = 4096;
// Between two pieces of a curve whose directions jump by more than a
// quarter of the piece limit, a round corner fills the gap outside.
constexpr SW_FT_Angle ft_conic_corner_limit = 0x78000;  // 7.5 degrees
constexpr SW_FT_Angle ft_cubic_corner_limit = 0x5A000;  // 5.625 degrees
// Inner borders are cut at their intersection only up to this turn: near
// a U-turn the intersection runs off towards infinity.
constexpr SW_FT_Angle ft_inside_turn_limit = 0xB38001;  // about 179.5 degrees
// A variable miter whose half turn is below this is drawn whole: clipping
// it would divide by the sine of the half turn, next to nothing there.
constexpr SW_FT_Angle ft_miter_small_angle = 57;        // under 0.001 degree

// ---- Wrapping vector arithmetic ------------------------------------------

inline SW_FT_Pos ft_add(SW_FT_Pos a, SW_FT_Pos b)
{
    return static_cast<SW_FT_Pos>(static_cast<ulong_t>(a) + static_cast<ulong_t>(b));
}

inline SW_FT_Pos ft_sub(SW_FT_Pos a, SW_FT_Pos b)
{
    return static_cast<SW_FT_Pos>(static_cast<ulong_t>(a) - static_cast<ulong_t>(b));
}

inline SW_FT_Pos ft_neg(SW_FT_Pos a)
{
    return static_cast<SW_FT_Pos>(0 - static_cast<ulong_t>(a));
}

inline ulong_t ft_abs(SW_FT_Long v)
{
    return v < 0 ? 0 - static_cast<ulong_t>(v) : static_cast<ulong_t>(v);
}

inline SW_FT_Vector operator+(SW_FT_Vector a, SW_FT_Vector b)
{
    return {ft_add(a.x, b.x), ft_add(a.y, b.y)};
}

inline SW_FT_Vector operator-(SW_FT_Vector a, SW_FT_Vector b)
{
    return {ft_sub(a.x, b.x), ft_sub(a.y, b.y)};
}

// The mirror image of p through m: 2m - p.
inline SW_FT_Vector ft_mirror(SW_FT_Vector m, SW_FT_Vector p)
{
    return {ft_sub(ft_add(m.x, m.x), p.x), ft_sub(ft_add(m.y, m.y), p.y)};
}

// Both components are -1, 0 or 1.
inline bool ft_is_small(SW_FT_Vector d)
{
    return static_cast<ulong_t>(d.x) + 1 <= 2 && static_cast<ulong_t>(d.y) + 1 <= 2;
}

inline bool ft_is_close(SW_FT_Vector a, SW_FT_Vector b)
{
    return ft_is_small(a - b);
}

inline SW_FT_Vector ft_polar(SW_FT_Fixed length, SW_FT_Angle angle)
{
    SW_FT_Vector v;
    SW_FT_Vector_From_Polar(&v, length, angle);
    return v;
}

// Whether a rotation by `angle` may be in the memo: a multiple of 45
// degrees, which is one of whole degrees first (16.16).
inline bool ft_remembered_angle(SW_FT_Angle angle)
{
    return (angle & 0xFFFF) == 0 && angle % SW_FT_ANGLE_45 == 0;
}

// ft_polar through the stroker's memo where the angle may be in it.
SW_FT_Vector ft_stroker_polar(SW_FT_Stroker* stroker, SW_FT_Fixed length, SW_FT_Angle angle)
{
    if (!ft_remembered_angle(angle))
        return ft_polar(length, angle);
    const ft_trig_rotation r = {length, angle, false};
    SW_FT_Vector v;
    ft_trig_rotate_remembered(&stroker->memo, 1, &r, &v);
    return v;
}

inline SW_FT_Angle ft_atan(SW_FT_Vector d)
{
    return SW_FT_Atan2(d.x, d.y);
}

inline SW_FT_Angle ft_abs_diff(SW_FT_Angle a, SW_FT_Angle b)
{
    SW_FT_Angle d = ft_trig_angle_diff(a, b);
    return d < 0 ? -d : d;
}

// The turn from the direction of travel to border `side`: +90 degrees for
// border 0, -90 degrees for border 1.
inline SW_FT_Angle ft_side_rotation(int side)
{
    return SW_FT_ANGLE_90 - side * SW_FT_ANGLE_180;
}

inline bool ft_cap_is_round(const SW_FT_Stroker* s)
{
    return s->line_cap == SW_FT_STROKER_LINECAP_ROUND;
}

inline bool ft_cap_is_square(const SW_FT_Stroker* s)
{
    return s->line_cap == SW_FT_STROKER_LINECAP_SQUARE;
}

// ---- Bezier halving --------------------------------------------------------
//
// The sums are formed in 64 bits so that coordinates up to 2^31 split the
// same on every target; arithmetic shifts round towards minus infinity.

inline int64_t ft_add64(int64_t a, int64_t b)
{
    return static_cast<int64_t>(static_cast<uint64_t>(a) + static_cast<uint64_t>(b));
}

// Conic b0 (end), b1, b2 (start) at arc[0..2] becomes two conics: the end
// half at arc[0..2] and the start half at arc[2..4].  One coordinate.
template <SW_FT_Pos SW_FT_Vector::*c>
void ft_conic_split(SW_FT_Vector* arc)
{
    int64_t b0 = arc[0].*c, b1 = arc[1].*c, b2 = arc[2].*c;
    int64_t a = ft_add64(b0, b1);
    int64_t b = ft_add64(b1, b2);
    arc[4].*c = static_cast<SW_FT_Pos>(b2);
    arc[3].*c = static_cast<SW_FT_Pos>(b >> 1);
    arc[2].*c = static_cast<SW_FT_Pos>(ft_add64(a, b) >> 2);
    arc[1].*c = static_cast<SW_FT_Pos>(a >> 1);
}

// Cubic b0 (end) .. b3 (start) at arc[0..3] becomes the end half at
// arc[0..3] and the start half at arc[3..6].  One coordinate.
template <SW_FT_Pos SW_FT_Vector::*c>
void ft_cubic_split(SW_FT_Vector* arc)
{
    int64_t b0 = arc[0].*c, b1 = arc[1].*c, b2 = arc[2].*c, b3 = arc[3].*c;
    int64_t a = ft_add64(b0, b1);
    int64_t b = ft_add64(b1, b2);
    int64_t d = ft_add64(b2, b3);
    arc[6].*c = static_cast<SW_FT_Pos>(b3);
    arc[5].*c = static_cast<SW_FT_Pos>(d >> 1);
    d = ft_add64(d, b);
    arc[4].*c = static_cast<SW_FT_Pos>(d >> 2);
    arc[1].*c = static_cast<SW_FT_Pos>(a >> 1);
    a = ft_add64(a, b);
    arc[2].*c = static_cast<SW_FT_Pos>(a >> 2);
    arc[3].*c = static_cast<SW_FT_Pos>(ft_add64(a, d) >> 3);
}

void ft_split_conic(SW_FT_Vector* arc)
{
    ft_conic_split<&SW_FT_Vector::x>(arc);
    ft_conic_split<&SW_FT_Vector::y>(arc);
}

void ft_split_cubic(SW_FT_Vector* arc)
{
    ft_cubic_split<&SW_FT_Vector::x>(arc);
    ft_cubic_split<&SW_FT_Vector::y>(arc);
}

// ---- Batches of CORDIC runs ------------------------------------------------
//
// Rotations (or directions) that do not depend on each other are computed
// side by side, one vector lane each (sw_ft_math.cpp), with the results of
// the single calls.  A batch collects them: `add` returns the handle of one,
// `run` computes them all, and the handle reads its result afterwards.

struct ft_batch_handle {
    int index = -1; // -1: nothing was added (and nothing may be read)
};

template <typename In, typename Out, void (*Run)(int, const In*, Out*), int Capacity>
class ft_batch {
public:
    ft_batch_handle add(const In& in)
    {
        in_[count_] = in;
        return {count_++};
    }
    void run()
    {
        if (count_ > 0)
            Run(count_, in_, out_);
    }
    const Out& operator[](ft_batch_handle h) const { return out_[h.index]; }

protected:
    In in_[Capacity];
    Out out_[Capacity];
    int count_ = 0;
};

// SW_FT_Vector_From_Polar(length, angle) and SW_FT_Vector_Unit(angle),
// through the stroker's memo.  The storage is ft_rotations', one class for
// every capacity, so that what fills and reads batches exists once.
class ft_rotation_batch {
public:
    ft_rotation_batch(const ft_rotation_batch&) = delete;
    ft_rotation_batch& operator=(const ft_rotation_batch&) = delete;
    ft_batch_handle polar(SW_FT_Fixed length, SW_FT_Angle angle) { return add({length, angle, false}); }
    ft_batch_handle unit(SW_FT_Angle angle) { return add({0, angle, true}); }
    void run()
    {
        if (count_ > 0 && remembered_)
            ft_trig_rotate_remembered(memo_, count_, in_, out_);
        else if (count_ > 0)
            ft_trig_rotate_n(count_, in_, out_);
    }
    const SW_FT_Vector& operator[](ft_batch_handle h) const { return out_[h.index]; }

protected:
    ft_rotation_batch(SW_FT_Stroker* stroker, ft_trig_rotation* in, SW_FT_Vector* out)
        : memo_(&stroker->memo), in_(in), out_(out)
    {
    }

private:
    // The memo saves a run only when it holds every rotation of the batch:
    // a batch with one it cannot hold runs its block anyway, and does not
    // look into the memo.
    ft_batch_handle add(const ft_trig_rotation& r)
    {
        remembered_ = remembered_ && ft_remembered_angle(r.angle);
        in_[count_] = r;
        return {count_++};
    }
    ft_trig_memo* memo_;
    ft_trig_rotation* in_;
    SW_FT_Vector* out_;
    int count_ = 0;
    bool remembered_ = true;
};

template <int Capacity>
class ft_rotations : public ft_rotation_batch {
public:
    explicit ft_rotations(SW_FT_Stroker* stroker) : ft_rotation_batch(stroker, rotations_, vectors_) {}

private:
    ft_trig_rotation rotations_[Capacity];
    SW_FT_Vector vectors_[Capacity];
};

// SW_FT_Atan2 of each vector's x and y.
template <int Capacity>
using ft_directions = ft_batch<SW_FT_Vector, SW_FT_Angle, ft_trig_atan2_n, Capacity>;

// The rotations a corner's first run holds at most: five of its own for a
// miter, or three and the end points of a round join's arc (five at most,
// ft_arc).
constexpr int ft_corner_first_rotations = 8;

// The first run of a corner (ft_stroker_process_corner): its own and two of
// its caller's.
using ft_corner_rotations = ft_rotations<ft_corner_first_rotations + 2>;

// Straight segments whose directions and lengths are found in one run: the
// eight lanes of one block of the trigonometry (sw_ft_math.cpp).
constexpr int ft_line_run = 8;

// ---- Borders ---------------------------------------------------------------

// Makes room for `count` more points: the capacity grows by half plus 16
// (0, 16, 40, 76, 130, ...).  On failure the old arrays stay.
SW_FT_Error ft_stroke_border_grow(SW_FT_StrokeBorder* border, uint64_t count)
{
    uint64_t need = uint64_t(border->num_points) + count;
    if (need <= border->max_points)
        return 0;
    if (need > ft_stroke_border_max_points)
        return SW_FT_ERR_OUT_OF_MEMORY;

    uint64_t capacity = border->max_points;
    while (capacity < need)
        capacity += capacity / 2 + 16;
    if (capacity > ft_stroke_border_max_points)
        capacity = ft_stroke_border_max_points;
    if (capacity > SIZE_MAX / sizeof(SW_FT_Vector))
        return SW_FT_ERR_OUT_OF_MEMORY;

    void* points = realloc(border->points, size_t(capacity) * sizeof(SW_FT_Vector));
    if (!points)
        return SW_FT_ERR_OUT_OF_MEMORY;
    border->points = static_cast<SW_FT_Vector*>(points);
    void* tags = realloc(border->tags, size_t(capacity));
    if (!tags)
        return SW_FT_ERR_OUT_OF_MEMORY; // the larger points block is harmless
    border->tags = static_cast<unsigned char*>(tags);
    border->max_points = static_cast<SW_FT_UInt>(capacity);
    return 0;
}

SW_FT_Error ft_stroke_border_lineto(SW_FT_StrokeBorder* border, const SW_FT_Vector* to,
                                    SW_FT_Bool movable)
{
    if (border->movable) {
        // Replace the provisional end of the previous straight segment.
        border->points[border->num_points - 1] = *to;
    } else {
        // A point within one unit of the last one adds nothing.
        if (border->num_points > 0 && ft_is_close(border->points[border->num_points - 1], *to))
            return 0;
        SW_FT_Error error = ft_stroke_border_grow(border, 1);
        if (error)
            return error;
        border->points[border->num_points] = *to;
        border->tags[border->num_points] = SW_FT_STROKE_TAG_ON;
        border->num_points++;
    }
    border->movable = movable;
    return 0;
}

SW_FT_Error ft_stroke_border_conicto(SW_FT_StrokeBorder* border, const SW_FT_Vector* control,
                                     const SW_FT_Vector* to)
{
    SW_FT_Error error = ft_stroke_border_grow(border, 2);
    if (error)
        return error;
    SW_FT_UInt n = border->num_points;
    border->points[n] = *control;
    border->tags[n] = 0;
    border->points[n + 1] = *to;
    border->tags[n + 1] = SW_FT_STROKE_TAG_ON;
    border->num_points = n + 2;
    border->movable = 0;
    return 0;
}

SW_FT_Error ft_stroke_border_cubicto(SW_FT_StrokeBorder* border, const SW_FT_Vector* control1,
                                     const SW_FT_Vector* control2, const SW_FT_Vector* to)
{
    SW_FT_Error error = ft_stroke_border_grow(border, 3);
    if (error)
        return error;
    SW_FT_UInt n = border->num_points;
    border->points[n] = *control1;
    border->tags[n] = SW_FT_STROKE_TAG_CUBIC;
    border->points[n + 1] = *control2;
    border->tags[n + 1] = SW_FT_STROKE_TAG_CUBIC;
    border->points[n + 2] = *to;
    border->tags[n + 2] = SW_FT_STROKE_TAG_ON;
    border->num_points = n + 3;
    border->movable = 0;
    return 0;
}

// Closes the open contour.  Its last point, where the final join or cap left
// the border, replaces the first; a contour of at most one point is dropped.
void ft_stroke_border_close(SW_FT_StrokeBorder* border, bool reverse)
{
    int32_t start = border->start;
    if (start >= 0) {
        SW_FT_UInt s = static_cast<SW_FT_UInt>(start);
        SW_FT_UInt n = border->num_points;
        if (s + 1 >= n) {
            border->num_points = s;
        } else {
            n--;
            border->num_points = n;
            border->points[s] = border->points[n];
            if (reverse) {
                for (SW_FT_UInt i = s + 1, j = n - 1; i < j; ++i, --j) {
                    SW_FT_Vector p = border->points[i];
                    border->points[i] = border->points[j];
                    border->points[j] = p;
                    unsigned char t = border->tags[i];
                    border->tags[i] = border->tags[j];
                    border->tags[j] = t;
                }
            }
            border->tags[s] |= SW_FT_STROKE_TAG_BEGIN;
            border->tags[n - 1] |= SW_FT_STROKE_TAG_END;
        }
    }
    border->start = -1;
    border->movable = 0;
}

// Walks the tags: contours must open with BEGIN and close with END, one at a
// time.  A malformed border counts as empty and is not exported.
void ft_stroke_border_get_counts(SW_FT_StrokeBorder* border, SW_FT_UInt* num_points,
                                 SW_FT_UInt* num_contours)
{
    SW_FT_UInt contours = 0;
    bool inside = false;
    bool ok = true;
    for (SW_FT_UInt i = 0; i < border->num_points && ok; ++i) {
        unsigned char tag = border->tags[i];
        if (tag & SW_FT_STROKE_TAG_BEGIN) {
            if (inside)
                ok = false;
            inside = true;
        } else if (!inside) {
            ok = false;
        }
        if (tag & SW_FT_STROKE_TAG_END) {
            inside = false;
            contours++;
        }
    }
    if (inside)
        ok = false;

    if (ok) {
        *num_points = border->num_points;
        *num_contours = contours;
        border->valid = 1;
    } else {
        *num_points = 0;
        *num_contours = 0;
        border->valid = 0;
    }
}

void ft_stroke_border_export(const SW_FT_StrokeBorder* border, SW_FT_Outline* outline)
{
    SW_FT_UInt count = border->num_points;
    int first = outline->point_count;
    if (count == 0 || !outline->points || !outline->tags || !outline->contour_ends || first < 0 ||
        outline->contour_count < 0 ||
        int64_t(first) + count > INT32_MAX || int64_t(outline->contour_count) + count > INT32_MAX)
        return;

    memcpy(outline->points + first, border->points, size_t(count) * sizeof(SW_FT_Vector));
    unsigned char* tags = outline->tags + first;
    for (SW_FT_UInt i = 0; i < count; ++i) {
        unsigned char tag = border->tags[i];
        if (tag & SW_FT_STROKE_TAG_ON)
            tags[i] = SW_FT_CURVE_TAG_ON;
        else if (tag & SW_FT_STROKE_TAG_CUBIC)
            tags[i] = SW_FT_CURVE_TAG_CUBIC;
        else
            tags[i] = SW_FT_CURVE_TAG_CONIC;
        if (tag & SW_FT_STROKE_TAG_END)
            outline->contour_ends[outline->contour_count++] = first + static_cast<int>(i);
    }
    outline->point_count = first + static_cast<int>(count);
}

// ---- Loops of the wide-stroke check ---------------------------------------------

// The crossings of n loops (at most SW_FT_STROKER_LOOPS) with their three
// lines each (SW_FT_StrokerRec_::loop_lines), side by side:
// where the line from each loop's start towards its piece's start meets
// the line from the piece's end towards the curve's end, by the law of
// sines in the triangle of the loop's start, the piece's end and the
// crossing.
void ft_loop_crossings(int n, const SW_FT_StrokerLoop* loops, const SW_FT_Vector* lines, SW_FT_Vector* crossings)
{
    constexpr int kMax = SW_FT_STROKER_LOOPS;
    SW_FT_Angle directions[3 * kMax];
    SW_FT_Fixed lengths[3 * kMax];
    ft_trig_atan2_length_n(3 * n, lines, directions, lengths);
    // The sines as cosines of the complements, as SW_FT_Sin does.
    SW_FT_Angle complements[2 * kMax];
    for (int i = 0; i < n; ++i) {
        const SW_FT_Angle alpha1 = directions[3 * i], beta = directions[3 * i + 1], gamma = directions[3 * i + 2];
        complements[2 * i] = ft_sub(SW_FT_ANGLE_90, alpha1 - gamma);
        complements[2 * i + 1] = ft_sub(SW_FT_ANGLE_90, beta - gamma);
    }
    SW_FT_Fixed sines[2 * kMax];
    ft_trig_cos_n(2 * n, complements, sines);
    SW_FT_Fixed reach[kMax];
    SW_FT_Angle along[kMax];
    for (int i = 0; i < n; ++i) {
        const SW_FT_Fixed sin_a = sines[2 * i] < 0 ? -sines[2 * i] : sines[2 * i];
        const SW_FT_Fixed sin_b = sines[2 * i + 1] < 0 ? -sines[2 * i + 1] : sines[2 * i + 1];
        reach[i] = SW_FT_MulDiv(lengths[3 * i], sin_a, sin_b);
        along[i] = directions[3 * i + 1];
    }
    ft_trig_from_polar_n(n, reach, along, crossings);
    for (int i = 0; i < n; ++i)
        crossings[i] = loops[i].start + crossings[i];
}

// Fills in the waiting loops: the crossing and the piece's end in the two
// points each holds, each dropped where it lies within one unit of the
// point before it, as ft_stroke_border_lineto drops it (the points after
// move down).
ZELTRA_NOINLINE void ft_stroker_fill_loops(SW_FT_Stroker* stroker)
{
    const int n = stroker->loop_count;
    stroker->loop_count = 0;
    SW_FT_Vector crossings[SW_FT_STROKER_LOOPS];
    ft_loop_crossings(n, stroker->loops, stroker->loop_lines, crossings);
    for (int side = 0; side < 2; ++side) {
        SW_FT_StrokeBorder* border = &stroker->borders[side];
        SW_FT_Vector* points = border->points;
        unsigned char* tags = border->tags;
        bool moving = false; // once a point is dropped, the ones from `from` on move down to `to`
        SW_FT_UInt from = 0, to = 0;
        for (int i = 0; i < n; ++i) {
            const SW_FT_StrokerLoop& loop = stroker->loops[i];
            if (loop.side != side || border->num_points < 2 || loop.slot > border->num_points - 2)
                continue;
            const SW_FT_Vector& crossing = crossings[i];
            const bool keep_crossing = !ft_is_close(loop.start, crossing);
            const bool keep_end = !ft_is_close(keep_crossing ? crossing : loop.start, loop.end);
            if (!moving && keep_crossing && keep_end) {
                points[loop.slot] = crossing;
                continue;
            }
            if (!moving) {
                moving = true;
                from = to = loop.slot;
            }
            const SW_FT_UInt count = loop.slot - from;
            memmove(points + to, points + from, size_t(count) * sizeof(SW_FT_Vector));
            memmove(tags + to, tags + from, count);
            to += count;
            if (keep_crossing) {
                points[to] = crossing;
                tags[to++] = SW_FT_STROKE_TAG_ON;
            }
            if (keep_end) {
                points[to] = loop.end;
                tags[to++] = SW_FT_STROKE_TAG_ON;
            }
            from = loop.slot + 2;
        }
        if (moving) {
            const SW_FT_UInt count = border->num_points - from;
            memmove(points + to, points + from, size_t(count) * sizeof(SW_FT_Vector));
            memmove(tags + to, tags + from, count);
            border->num_points = to + count;
        }
    }
}

inline void ft_stroker_resolve_loops(SW_FT_Stroker* stroker)
{
    if (stroker->loop_count > 0)
        ft_stroker_fill_loops(stroker);
}

// ---- Joins and caps ----------------------------------------------------------

// Circular arc of `radius` around `center` on border `side`, from direction
// angle_in to angle_out (a U-turn always goes round the outside), as cubics
// of at most 90 degrees each.  Its end points on the circle are rotations
// that depend on the two directions alone: ft_arc_points adds them to a
// batch (with a corner's, for a round join), ft_arc_to draws the arc from
// them once it has run.
struct ft_arc {
    SW_FT_Angle total, start, arcs;
    // A total within half a turn takes at most two arcs, three points; the
    // rest of the room, and the single rotations past it, only make any
    // angle safe.
    int count;
    ft_batch_handle first; // the points follow it in the batch
};

void ft_arc_points(const SW_FT_Stroker* stroker, int side, SW_FT_Angle angle_in, SW_FT_Angle angle_out, ft_arc& arc,
                   ft_rotation_batch& batch)
{
    const SW_FT_Angle rotate = ft_side_rotation(side);
    arc.total = ft_trig_angle_diff(angle_in, angle_out);
    if (arc.total == SW_FT_ANGLE_180)
        arc.total = -2 * rotate;
    arc.start = angle_in + rotate;
    arc.arcs = 1;
    while (arc.arcs * SW_FT_ANGLE_90 < (arc.total < 0 ? -arc.total : arc.total))
        arc.arcs++;
    arc.count = arc.arcs < 5 ? static_cast<int>(arc.arcs) + 1 : 5;
    arc.first = batch.polar(stroker->radius, arc.start);
    for (int i = 1; i < arc.count; ++i)
        batch.polar(stroker->radius, arc.start + (i * arc.total) / arc.arcs);
}

SW_FT_Error ft_arc_to(SW_FT_Stroker* stroker, int side, const ft_arc& arc, const ft_rotation_batch& batch)
{
    SW_FT_StrokeBorder* border = &stroker->borders[side];
    const SW_FT_Angle total = arc.total, start = arc.start, arcs = arc.arcs;

    // Handle length 4/3 tan(theta / 4) of the cubic for an arc of theta.
    SW_FT_Fixed coef = SW_FT_Tan(total / (4 * arcs));
    coef += coef / 3;

    SW_FT_Vector a0 = batch[arc.first];
    SW_FT_Vector a1 = a0 + SW_FT_Vector{SW_FT_MulFix(ft_neg(a0.y), coef), SW_FT_MulFix(a0.x, coef)} +
                      stroker->center;

    SW_FT_Error error = 0;
    for (SW_FT_Angle i = 1; i <= arcs; ++i) {
        SW_FT_Vector a3 = i < arc.count ? batch[{arc.first.index + int(i)}]
                                        : ft_polar(stroker->radius, start + (i * total) / arcs);
        SW_FT_Vector a2 = a3 + SW_FT_Vector{SW_FT_MulFix(a3.y, coef), SW_FT_MulFix(ft_neg(a3.x), coef)} +
                          stroker->center;
        a3 = a3 + stroker->center;
        error = ft_stroke_border_cubicto(border, &a1, &a2, &a3);
        if (error)
            break;
        a1 = ft_mirror(a3, a2);
    }
    border->movable = 0;
    return error;
}

// The arc on border `side` from the stroker's angle_in to its angle_out.
ZELTRA_NOINLINE SW_FT_Error ft_stroker_arcto(SW_FT_Stroker* stroker, int side)
{
    ft_arc arc;
    ft_rotations<5> points(stroker);
    ft_arc_points(stroker, side, stroker->angle_in, stroker->angle_out, arc, points);
    points.run();
    return ft_arc_to(stroker, side, arc, points);
}

// A corner at `center`, from direction angle_in to angle_out.  Inside,
// where both segments are straight and long enough the two borders are cut
// at their intersection; otherwise the border runs through the corner and
// the non-zero fill covers the overlap.  Outside, the join.  The rotations
// that do not depend on each other run side by side, the ones that need
// their results after them.
//
// A corner is worked out in three steps, so that the rotations of several
// corners can run side by side too: its first rotations, from the
// directions and the length of the segment leaving it alone
// (ft_corner_first); its second ones, from the results of the first
// (ft_corner_second); and its points on the borders (ft_corner_apply),
// which is where the borders' state comes in: a cut also needs the inside
// border to end in a straight segment's movable end, and the cut point is
// found wherever the cut is possible at all.
struct ft_corner {
    enum kind_t { miter, clipped_miter, bevel };
    SW_FT_Angle turn = 0, theta, miter_theta = 0, phi = 0, rotate;
    SW_FT_Angle angle_in, angle_out;
    SW_FT_Fixed line_length; // of the segment leaving the corner, 0 for a curve
    int inside_side, outside_side;
    bool round, outside_next, may_cut, cut_possible = false;
    kind_t kind = bevel;
    SW_FT_Vector sigma = {0, 0};
    ft_batch_handle unit_h, inside_next_h, sigma_h, outside_next_h, offset_h, cut_h, join_h;
    ft_arc arc; // of a round join
};

// The first rotations of a corner from angle_in to angle_out: the unit
// vector of half the turn (for the cut), the inside border's next start,
// the miter's cosine and the outside border's next start; with `offset`
// also the offset of border 0 of the segment leaving it, polar(radius,
// angle_out + 90 degrees), which is where that border starts (offset_h).
// With `ahead` the borders are not there yet: the cut is prepared as if the
// inside border ended in a movable point, else it is looked at.
ZELTRA_ALWAYS_INLINE void ft_corner_first(const SW_FT_Stroker* stroker, ft_corner& c, SW_FT_Angle angle_in,
                                          SW_FT_Angle angle_out, SW_FT_Fixed line_length, bool offset, bool ahead,
                                          ft_rotation_batch& first)
{
    const SW_FT_Fixed radius = stroker->radius;
    c.turn = ft_trig_angle_diff(angle_in, angle_out);
    if (c.turn == 0) {
        if (offset)
            c.offset_h = first.polar(radius, angle_out + SW_FT_ANGLE_90);
        return;
    }
    c.angle_in = angle_in;
    c.angle_out = angle_out;
    c.line_length = line_length;
    c.inside_side = c.turn < 0 ? 1 : 0;
    c.outside_side = 1 - c.inside_side;
    const SW_FT_Stroker_LineJoin join = stroker->line_join;
    c.round = join == SW_FT_STROKER_LINEJOIN_ROUND;
    const bool mitered = !c.round && join != SW_FT_STROKER_LINEJOIN_BEVEL;
    c.theta = c.turn / 2;
    c.may_cut = (ahead || stroker->borders[c.inside_side].movable) &&
                (c.turn < 0 ? -c.turn : c.turn) <= ft_inside_turn_limit && line_length != 0;
    c.rotate = ft_side_rotation(c.outside_side);
    if (mitered) {
        c.miter_theta = c.theta == SW_FT_ANGLE_90 ? -c.rotate : c.theta;
        c.phi = angle_in + c.miter_theta + c.rotate; // the bisector
    }
    // The outside border goes on to the next segment's start after a bevel,
    // or after a miter when the next segment is a curve.
    c.outside_next = !c.round && (join == SW_FT_STROKER_LINEJOIN_BEVEL || line_length == 0);
    if (c.may_cut)
        c.unit_h = first.unit(c.theta);
    c.inside_next_h = first.polar(radius, angle_out + ft_side_rotation(c.inside_side));
    if (mitered)
        c.sigma_h = first.polar(stroker->miter_limit, c.miter_theta);
    if (c.outside_next)
        c.outside_next_h = first.polar(radius, angle_out + c.rotate);
    if (c.round)
        ft_arc_points(stroker, c.outside_side, angle_in, angle_out, c.arc, first);
    // Border 0's next start is one of them already unless border 0 is
    // outside and its start waits for the join.
    if (offset)
        c.offset_h = c.inside_side == 0 ? c.inside_next_h
                     : c.outside_next   ? c.outside_next_h
                                        : first.polar(radius, angle_out + SW_FT_ANGLE_90);
}

// The second rotations of a corner once its first are known: the cut point
// where the segment that enters it, of length `length_in`, and the one
// leaving it are long enough; the miter's tip or middle, and a bevel's end
// where it was not known yet.
ZELTRA_ALWAYS_INLINE void ft_corner_second(const SW_FT_Stroker* stroker, ft_corner& c, SW_FT_Fixed length_in,
                                           const ft_rotation_batch& first, ft_rotation_batch& second)
{
    if (c.turn == 0)
        return;
    const SW_FT_Fixed radius = stroker->radius;
    if (c.may_cut) {
        const SW_FT_Vector unit = first[c.unit_h];
        // radius * tan(theta): how far the intersection reaches back
        ulong_t min_length = ft_abs(SW_FT_MulDiv(radius, unit.y, unit.x));
        c.cut_possible = min_length != 0 && length_in >= 0 && ulong_t(length_in) >= min_length &&
                         c.line_length >= 0 && ulong_t(c.line_length) >= min_length;
        if (c.cut_possible)
            c.cut_h = second.polar(SW_FT_DivFix(radius, unit.x),
                                   c.angle_in + c.theta + ft_side_rotation(c.inside_side));
    }
    if (c.sigma_h.index >= 0) {
        c.sigma = first[c.sigma_h];
        if (c.sigma.x >= 0x10000)
            c.kind = ft_corner::miter; // 1 / cos(theta) is within the limit
        else if (stroker->line_join == SW_FT_STROKER_LINEJOIN_MITER_VARIABLE)
            c.kind = (c.miter_theta < 0 ? -c.miter_theta : c.miter_theta) <= ft_miter_small_angle
                         ? ft_corner::miter
                         : ft_corner::clipped_miter;
    }
    if (!c.round && (c.kind != ft_corner::bevel || !c.outside_next)) {
        if (c.kind == ft_corner::miter)
            c.join_h = second.polar(SW_FT_MulDiv(radius, stroker->miter_limit, c.sigma.x), c.phi);
        else if (c.kind == ft_corner::clipped_miter)
            c.join_h = second.polar(SW_FT_MulFix(radius, stroker->miter_limit), c.phi);
        else
            c.join_h = second.polar(radius, c.angle_out + c.rotate);
    }
}

// The corner's points on the borders around the stroker's center, from its
// rotations.
SW_FT_Error ft_corner_apply(SW_FT_Stroker* stroker, const ft_corner& c, const ft_rotation_batch& first,
                            const ft_rotation_batch& second)
{
    if (c.turn == 0)
        return 0;
    SW_FT_StrokeBorder* inside = &stroker->borders[c.inside_side];
    SW_FT_StrokeBorder* outside = &stroker->borders[c.outside_side];
    SW_FT_Vector delta;
    if (c.cut_possible && inside->movable) {
        delta = second[c.cut_h] + stroker->center;
    } else {
        inside->movable = 0;
        delta = first[c.inside_next_h] + stroker->center;
    }
    SW_FT_Error error = ft_stroke_border_lineto(inside, &delta, 0);
    if (error)
        return error;

    if (c.round)
        return ft_arc_to(stroker, c.outside_side, c.arc, first);
    if (c.kind == ft_corner::bevel) {
        outside->movable = 0;
        SW_FT_Vector next = (c.outside_next ? first[c.outside_next_h] : second[c.join_h]) + stroker->center;
        return ft_stroke_border_lineto(outside, &next, 0);
    }
    if (c.kind == ft_corner::miter) {
        SW_FT_Vector tip = second[c.join_h] + stroker->center;
        error = ft_stroke_border_lineto(outside, &tip, 0);
    } else {
        // Cut the miter square to the bisector at the limit distance.
        SW_FT_Vector middle = second[c.join_h];
        SW_FT_Fixed coef = SW_FT_DivFix(ft_sub(0x10000, c.sigma.x), c.sigma.y);
        SW_FT_Vector d = {SW_FT_MulFix(middle.y, coef), SW_FT_MulFix(ft_neg(middle.x), coef)};
        middle = middle + stroker->center;
        d = d + middle;
        error = ft_stroke_border_lineto(outside, &d, 0);
        if (!error) {
            SW_FT_Vector other = ft_mirror(middle, d);
            error = ft_stroke_border_lineto(outside, &other, 0);
        }
    }
    if (!error && c.line_length == 0) {
        SW_FT_Vector next = first[c.outside_next_h] + stroker->center;
        error = ft_stroke_border_lineto(outside, &next, 0);
    }
    return error;
}

// One corner at `center` from the stroker's angle_in to its angle_out,
// all three steps.  With `offset`, the corner also yields the offset of
// border 0 of the segment leaving it (see ft_corner_first).  The rotations
// a caller put in `riders` run with the corner's first ones (also when the
// corner makes no turn).
SW_FT_Error ft_stroker_process_corner(SW_FT_Stroker* stroker, SW_FT_Fixed line_length,
                                      SW_FT_Vector* offset = nullptr, ft_corner_rotations* riders = nullptr)
{
    ft_corner c;
    ft_corner_rotations own(stroker);
    ft_corner_rotations& first = riders ? *riders : own;
    ft_corner_first(stroker, c, stroker->angle_in, stroker->angle_out, line_length, offset != nullptr, false, first);
    first.run();
    if (offset)
        *offset = first[c.offset_h];
    ft_rotations<2> second(stroker);
    ft_corner_second(stroker, c, stroker->line_length, first, second);
    second.run();
    return ft_corner_apply(stroker, c, first, second);
}

// Cap at `center` on border 0; `angle` points out of the stroke.
SW_FT_Error ft_stroker_cap(SW_FT_Stroker* stroker, SW_FT_Angle angle)
{
    if (ft_cap_is_round(stroker)) {
        stroker->angle_in = angle;
        stroker->angle_out = angle + SW_FT_ANGLE_180;
        return ft_stroker_arcto(stroker, 0);
    }

    SW_FT_StrokeBorder* border = &stroker->borders[0];
    SW_FT_Vector v = ft_stroker_polar(stroker, stroker->radius, angle);
    SW_FT_Vector middle = stroker->center;
    if (ft_cap_is_square(stroker))
        middle = middle + v;
    SW_FT_Vector d = middle + SW_FT_Vector{ft_neg(v.y), v.x};
    SW_FT_Error error = ft_stroke_border_lineto(border, &d, 0);
    if (error)
        return error;
    d = ft_mirror(middle, d);
    return ft_stroke_border_lineto(border, &d, 0);
}

// Opens a contour on both borders at `center` for a first segment leaving
// in direction `angle`.
// Stores the offset of border 0, polar(radius, angle + 90 degrees), in
// `offset` when it is not null.
SW_FT_Error ft_stroker_subpath_start(SW_FT_Stroker* stroker, SW_FT_Angle angle,
                                     SW_FT_Fixed line_length, SW_FT_Vector* offset = nullptr)
{
    SW_FT_Vector v = ft_stroker_polar(stroker, stroker->radius, angle + SW_FT_ANGLE_90);
    if (offset)
        *offset = v;
    SW_FT_Vector points[2] = {stroker->center + v, stroker->center - v};
    SW_FT_Error error = 0;
    ft_stroker_resolve_loops(stroker);
    for (int side = 0; side < 2; ++side) {
        SW_FT_StrokeBorder* border = &stroker->borders[side];
        if (border->start >= 0)
            ft_stroke_border_close(border, false);
        border->movable = 0;
        border->start = static_cast<int32_t>(border->num_points);
        error = ft_stroke_border_lineto(border, &points[side], 0);
        if (error && side == 0)
            return error;
    }
    stroker->start_angle = angle;
    stroker->at_start = 0;
    stroker->start_line_length = line_length;
    return error;
}

// ---- Curves ------------------------------------------------------------------

// Adds one offset piece to a border.  With the wide-stroke check, a piece
// whose chord runs against the curve's chord is replaced by a loop that
// keeps the non-zero fill covering the curve: out to the crossing of the
// border with the piece's start line, to the end, back along the piece
// and to the end again.  Nothing after the loop depends on where the
// crossing lies, so the loop waits with room for it (and for the end, which
// follows it) until SW_FT_STROKER_LOOPS of them are found at once, or the
// contour closes.
SW_FT_Error ft_stroker_add_piece(SW_FT_Stroker* stroker, SW_FT_StrokeBorder* border,
                                 const SW_FT_Vector* arc, bool cubic, const SW_FT_Vector* control1,
                                 const SW_FT_Vector* control2, const SW_FT_Vector* end)
{
    if (stroker->wide_stroke_check && border->num_points > 0) {
        const SW_FT_Vector s = border->points[border->num_points - 1];
        const SW_FT_Vector& piece_start = cubic ? arc[3] : arc[2];
        // The chords of the curve and of the piece, then the lines from the
        // border's end to the piece's start and from the piece's end to the
        // curve's.
        const SW_FT_Vector lines[4] = {arc[0] - piece_start, *end - s, piece_start - s, arc[0] - *end};
        if (ft_trig_directions_turn_back(lines[0], lines[1])) {
            const SW_FT_StrokerLoop loop = {s, *end, border->num_points, int(border - stroker->borders)};
            border->movable = 0;
            SW_FT_Error error;
            if (stroker->one_by_one) {
                SW_FT_Vector d;
                ft_loop_crossings(1, &loop, lines + 1, &d);
                error = ft_stroke_border_lineto(border, &d, 0);
                if (!error)
                    error = ft_stroke_border_lineto(border, end, 0);
            } else {
                error = ft_stroke_border_grow(border, 2);
                if (!error) {
                    const SW_FT_UInt k = border->num_points;
                    border->points[k] = s; // until the crossing is known
                    border->points[k + 1] = *end;
                    border->tags[k] = border->tags[k + 1] = SW_FT_STROKE_TAG_ON;
                    border->num_points = k + 2;
                    for (int i = 0; i < 3; ++i)
                        stroker->loop_lines[3 * stroker->loop_count + i] = lines[i + 1];
                    stroker->loops[stroker->loop_count++] = loop;
                }
            }
            if (!error)
                error = cubic ? ft_stroke_border_cubicto(border, control2, control1, &s)
                              : ft_stroke_border_conicto(border, control1, &s);
            if (!error)
                error = ft_stroke_border_lineto(border, end, 0);
            if (stroker->loop_count == SW_FT_STROKER_LOOPS)
                ft_stroker_resolve_loops(stroker);
            return error;
        }
    }
    return cubic ? ft_stroke_border_cubicto(border, control1, control2, end)
                 : ft_stroke_border_conicto(border, control1, end);
}

// What comes before a piece of a curve leaving `point` in direction
// `angle`: before the first piece, the sub-path start or the corner with
// the previous segment; before a later one, a round corner when the
// direction jumps by more than `corner_limit` from the piece before, else
// nothing.  The riders run with a corner (see ft_stroker_process_corner);
// *cornered tells whether one was processed.
ZELTRA_ALWAYS_INLINE SW_FT_Error ft_stroker_before_piece(SW_FT_Stroker* stroker, bool first_piece,
                                                         const SW_FT_Vector& point, SW_FT_Angle angle,
                                                         SW_FT_Angle corner_limit, ft_corner_rotations* riders,
                                                         bool* cornered)
{
    *cornered = false;
    if (first_piece && stroker->at_start)
        return ft_stroker_subpath_start(stroker, angle, 0);
    if (first_piece) {
        *cornered = true;
        stroker->angle_out = angle;
        return ft_stroker_process_corner(stroker, 0, nullptr, riders);
    }
    if (ft_abs_diff(stroker->angle_in, angle) <= corner_limit)
        return 0;
    *cornered = true;
    stroker->center = point;
    stroker->angle_out = angle;
    stroker->line_join = SW_FT_STROKER_LINEJOIN_ROUND;
    SW_FT_Error error = ft_stroker_process_corner(stroker, 0, nullptr, riders);
    stroker->line_join = stroker->saved_line_join;
    return error;
}

} // namespace

// ---- Exported ------------------------------------------------------------------

SW_FT_Error SW_FT_Stroker_New(SW_FT_Stroker** out)
{
    SW_FT_Stroker* stroker = static_cast<SW_FT_Stroker*>(calloc(1, sizeof(SW_FT_Stroker)));
    if (stroker) {
        stroker->borders[0].start = -1;
        stroker->borders[1].start = -1;
    }
    *out = stroker;
    return 0;
}

void SW_FT_Stroker_Rewind(SW_FT_Stroker* stroker)
{
    if (!stroker)
        return;
    for (SW_FT_StrokeBorder& border : stroker->borders) {
        border.num_points = 0;
        border.start = -1;
        border.valid = 0;
        border.movable = 0; // there is no last point left to replace
    }
    stroker->loop_count = 0;
}

void SW_FT_Stroker_Set(SW_FT_Stroker* stroker, SW_FT_Fixed radius, SW_FT_Stroker_LineCap line_cap,
                       SW_FT_Stroker_LineJoin line_join, SW_FT_Fixed miter_limit)
{
    stroker->radius = radius;
    stroker->line_cap = line_cap;
    stroker->line_join = line_join;
    stroker->saved_line_join = line_join;
    stroker->miter_limit = miter_limit < 0x10000 ? 0x10000 : miter_limit;
    SW_FT_Stroker_Rewind(stroker);
}

SW_FT_UInt ft_stroker_capacity(const SW_FT_Stroker* stroker)
{
    const SW_FT_UInt a = stroker->borders[0].max_points, b = stroker->borders[1].max_points;
    return a > b ? a : b;
}

void SW_FT_Stroker_Done(SW_FT_Stroker* stroker)
{
    if (!stroker)
        return;
    for (SW_FT_StrokeBorder& border : stroker->borders) {
        free(border.points);
        free(border.tags);
    }
    free(stroker);
}

namespace {

// The rest of a straight segment to `to` once its start is known: border 0
// offset by v, border 1 by -v.
ZELTRA_ALWAYS_INLINE SW_FT_Error ft_stroker_line_end(SW_FT_Stroker* stroker, const SW_FT_Vector* to, SW_FT_Vector v,
                                                     SW_FT_Angle angle, SW_FT_Fixed line_length)
{
    // The ends stay movable until the next corner has been processed.
    SW_FT_Vector point = *to + v;
    SW_FT_Error error = ft_stroke_border_lineto(&stroker->borders[0], &point, 1);
    if (error)
        return error;
    point = *to - v;
    error = ft_stroke_border_lineto(&stroker->borders[1], &point, 1);
    if (error)
        return error;

    stroker->angle_in = angle;
    stroker->line_length = line_length;
    stroker->center = *to;
    return 0;
}

// A straight segment to `to` whose direction and length (SW_FT_Atan2 and
// SW_FT_Vector_Length of to - center, not (0, 0)) are known.
SW_FT_Error ft_stroker_line_to(SW_FT_Stroker* stroker, const SW_FT_Vector* to, SW_FT_Angle angle,
                               SW_FT_Fixed line_length)
{
    // The offset comes with the corner before the segment.
    SW_FT_Vector v;
    SW_FT_Error error;
    if (stroker->at_start) {
        error = ft_stroker_subpath_start(stroker, angle, line_length, &v);
    } else {
        stroker->angle_out = angle;
        error = ft_stroker_process_corner(stroker, line_length, &v);
    }
    if (error)
        return error;
    return ft_stroker_line_end(stroker, to, v, angle, line_length);
}

// Straight segments to to[0 .. n-1] (n at most ft_line_run) whose deltas,
// directions and lengths are known; a segment of length 0 leaves the
// current point where it is.  Each writes the borders as
// ft_stroker_line_to does, and the corners between them are worked out
// side by side: their first rotations in one batch, then their second
// ones.  None of that depends on the borders, which the corners only meet
// in order, as they are written.  With `closes` the run ends a closed
// sub-path at its start, and the corner there, the one that
// SW_FT_Stroker_EndSubPath makes, comes with the others.
SW_FT_Error ft_stroker_line_run(SW_FT_Stroker* stroker, const SW_FT_Vector* to, const SW_FT_Vector* deltas,
                                const SW_FT_Angle* angles, const SW_FT_Fixed* lengths, int n, bool closes)
{
    // Room for the corners, each made where there is one.
    union room {
        ft_corner corner;
        room() {}
    } rooms[ft_line_run + 1];
    ft_corner* corners[ft_line_run + 1];
    bool cornered[ft_line_run] = {};
    ft_rotations<ft_corner_first_rotations * (ft_line_run + 1)> first(stroker);
    ft_rotations<2 * (ft_line_run + 1)> second(stroker);
    bool at_start = stroker->at_start;
    SW_FT_Angle angle_in = stroker->angle_in;
    SW_FT_Angle start_angle = stroker->start_angle;
    SW_FT_Fixed start_length = stroker->start_line_length;
    for (int k = 0; k < n; ++k) {
        if (deltas[k].x == 0 && deltas[k].y == 0)
            continue;
        cornered[k] = !at_start;
        if (cornered[k]) {
            corners[k] = new (&rooms[k].corner) ft_corner;
            ft_corner_first(stroker, *corners[k], angle_in, angles[k], lengths[k], true, true, first);
        } else {
            start_angle = angles[k];
            start_length = lengths[k];
        }
        at_start = false;
        angle_in = angles[k];
    }
    if (closes) {
        corners[n] = new (&rooms[n].corner) ft_corner;
        ft_corner_first(stroker, *corners[n], angle_in, start_angle, start_length, false, true, first);
    }
    first.run();
    SW_FT_Fixed length_in = stroker->line_length;
    for (int k = 0; k < n; ++k) {
        if (deltas[k].x == 0 && deltas[k].y == 0)
            continue;
        if (cornered[k])
            ft_corner_second(stroker, *corners[k], length_in, first, second);
        length_in = lengths[k];
    }
    if (closes)
        ft_corner_second(stroker, *corners[n], length_in, first, second);
    second.run();
    for (int k = 0; k < n; ++k) {
        if (deltas[k].x == 0 && deltas[k].y == 0)
            continue;
        SW_FT_Vector v;
        SW_FT_Error error;
        if (cornered[k]) {
            stroker->angle_out = angles[k];
            error = ft_corner_apply(stroker, *corners[k], first, second);
            v = first[corners[k]->offset_h];
        } else {
            error = ft_stroker_subpath_start(stroker, angles[k], lengths[k], &v);
        }
        if (!error)
            error = ft_stroker_line_end(stroker, &to[k], v, angles[k], lengths[k]);
        if (error)
            return error;
    }
    if (!closes)
        return 0;
    stroker->angle_out = start_angle;
    return ft_corner_apply(stroker, *corners[n], first, second);
}

} // namespace

SW_FT_Error SW_FT_Stroker_LineTo(SW_FT_Stroker* stroker, const SW_FT_Vector* to)
{
    SW_FT_Vector delta = *to - stroker->center;
    if (delta.x == 0 && delta.y == 0)
        return 0;
    SW_FT_Fixed line_length;
    SW_FT_Angle angle;
    ft_trig_atan2_length_n(1, &delta, &angle, &line_length);
    return ft_stroker_line_to(stroker, to, angle, line_length);
}

namespace {

SW_FT_Error ft_stroker_conic_to(SW_FT_Stroker* stroker, const SW_FT_Vector* control, const SW_FT_Vector* to)
{
    if (ft_is_close(stroker->center, *control) && ft_is_close(*control, *to)) {
        stroker->center = *to;
        return 0;
    }

    // Pieces still to stroke, end point first; the current one is at `top`.
    SW_FT_Vector stack[ft_conic_stack];
    int splits = 0;
    int top = 0;
    stack[0] = *to;
    stack[1] = *control;
    stack[2] = stroker->center;
    bool first_piece = true;

    while (top >= 0) {
        SW_FT_Vector* arc = stack + top;
        SW_FT_Angle angle_in = stroker->angle_in;
        SW_FT_Angle angle_out = stroker->angle_in;

        if (top < ft_conic_split_limit && splits < ft_max_curve_splits) {
            SW_FT_Vector d1 = arc[1] - arc[2];
            SW_FT_Vector d2 = arc[0] - arc[1];
            bool small1 = ft_is_small(d1), small2 = ft_is_small(d2);
            if (!small1 && !small2) {
                angle_in = ft_atan(d1);
                angle_out = ft_atan(d2);
            } else if (!small1) {
                angle_in = angle_out = ft_atan(d1);
            } else if (!small2) {
                angle_in = angle_out = ft_atan(d2);
            }
            if (ft_abs_diff(angle_in, angle_out) >= ft_conic_piece_limit) {
                if (stroker->at_start)
                    stroker->angle_in = angle_in;
                ft_split_conic(arc);
                ++splits;
                top += 2;
                continue;
            }
        }

        bool cornered;
        SW_FT_Error error =
            ft_stroker_before_piece(stroker, first_piece, arc[2], angle_in, ft_conic_corner_limit, nullptr, &cornered);
        if (error)
            return error;

        SW_FT_Angle theta = ft_trig_angle_diff(angle_in, angle_out) / 2;
        SW_FT_Angle phi = angle_in + theta;
        SW_FT_Fixed length = SW_FT_DivFix(stroker->radius, SW_FT_Cos(theta));

        for (int side = 0; side < 2; ++side) {
            SW_FT_Angle rotate = ft_side_rotation(side);
            SW_FT_Vector ctrl = arc[1] + ft_polar(length, phi + rotate);
            SW_FT_Vector end = arc[0] + ft_polar(stroker->radius, angle_out + rotate);
            error = ft_stroker_add_piece(stroker, &stroker->borders[side], arc, false, &ctrl, nullptr, &end);
            if (error)
                return error;
        }

        first_piece = false;
        top -= 2;
        stroker->angle_in = angle_out;
    }
    stroker->center = *to;
    return 0;
}

// The directions of a cubic piece's three control differences, d1 =
// arc[2] - arc[3], d2 = arc[1] - arc[2] and d3 = arc[0] - arc[1] (0 for a
// small one, which is never read), which decide whether it is split.
struct ft_cubic_test {
    SW_FT_Angle directions[3];
};

// Finds the tests of the pieces at stack + 3 * entries[i] (at most two)
// side by side, and marks them in `known` (bit i for the piece at
// stack + 3 * i).
void ft_cubic_tests(const SW_FT_Vector* stack, ft_cubic_test* tests, uint32_t& known, const int* entries, int n)
{
    ft_directions<6> batch;
    ft_batch_handle handles[2][3];
    for (int i = 0; i < n; ++i) {
        const SW_FT_Vector* arc = stack + 3 * entries[i];
        const SW_FT_Vector d[3] = {arc[2] - arc[3], arc[1] - arc[2], arc[0] - arc[1]};
        for (int k = 0; k < 3; ++k)
            if (!ft_is_small(d[k]))
                handles[i][k] = batch.add(d[k]);
    }
    batch.run();
    for (int i = 0; i < n; ++i) {
        ft_cubic_test& test = tests[entries[i]];
        for (int k = 0; k < 3; ++k)
            test.directions[k] = handles[i][k].index >= 0 ? batch[handles[i][k]] : 0;
        known |= uint32_t(1) << entries[i];
    }
}

// The directions in, at the middle and out of the cubic piece at arc from
// its test; they stay as they come where all its differences are small.
void ft_cubic_angles(const SW_FT_Vector* arc, const SW_FT_Angle* directions, SW_FT_Angle& angle_in,
                     SW_FT_Angle& angle_mid, SW_FT_Angle& angle_out)
{
    const bool small1 = ft_is_small(arc[2] - arc[3]), small2 = ft_is_small(arc[1] - arc[2]),
               small3 = ft_is_small(arc[0] - arc[1]);
    const SW_FT_Angle a1 = directions[0], a2 = directions[1], a3 = directions[2];
    if (small1) {
        if (small2) {
            if (!small3)
                angle_in = angle_mid = angle_out = a3;
        } else if (small3) {
            angle_in = angle_mid = angle_out = a2;
        } else {
            angle_in = angle_mid = a2;
            angle_out = a3;
        }
    } else if (small2) {
        if (small3) {
            angle_in = angle_mid = angle_out = a1;
        } else {
            angle_in = a1;
            angle_out = a3;
            angle_mid = angle_in + ft_trig_angle_diff(angle_in, angle_out) / 2;
        }
    } else if (small3) {
        angle_in = a1;
        angle_mid = angle_out = a2;
    } else {
        angle_in = a1;
        angle_mid = a2;
        angle_out = a3;
    }
}

// Whether a cubic piece turning so is split.
inline bool ft_cubic_piece_is_split(SW_FT_Angle angle_in, SW_FT_Angle angle_mid, SW_FT_Angle angle_out)
{
    return ft_abs_diff(angle_in, angle_mid) >= ft_cubic_piece_limit ||
           ft_abs_diff(angle_mid, angle_out) >= ft_cubic_piece_limit;
}

// The cosines of the half turns of a piece still to come, worked out early.
struct ft_cubic_cosines {
    SW_FT_Angle theta[2];
    SW_FT_Fixed cosines[2];
    bool known;
};

SW_FT_Error ft_stroker_cubic_to(SW_FT_Stroker* stroker, const SW_FT_Vector* control1, const SW_FT_Vector* control2,
                                const SW_FT_Vector* to)
{
    if (ft_is_close(stroker->center, *control1) && ft_is_close(*control1, *control2) &&
        ft_is_close(*control2, *to)) {
        stroker->center = *to;
        return 0;
    }

    SW_FT_Vector stack[ft_cubic_stack];
    ft_cubic_test tests[ft_cubic_pieces]; // of the pieces at stack + 3 * i
    uint32_t known_tests = 0;
    ft_cubic_cosines ahead = {};
    int splits = 0;
    int top = 0;
    stack[0] = *to;
    stack[1] = *control2;
    stack[2] = *control1;
    stack[3] = stroker->center;
    bool first_piece = true;

    while (top >= 0) {
        SW_FT_Vector* arc = stack + top;
        SW_FT_Angle angle_in = stroker->angle_in;
        SW_FT_Angle angle_mid = stroker->angle_in;
        SW_FT_Angle angle_out = stroker->angle_in;

        if (top < ft_cubic_split_limit && splits < ft_max_curve_splits) {
            if (!(known_tests >> (top / 3) & 1)) {
                const int entry = top / 3;
                ft_cubic_tests(stack, tests, known_tests, &entry, 1);
            }
            ft_cubic_angles(arc, tests[top / 3].directions, angle_in, angle_mid, angle_out);
            if (ft_cubic_piece_is_split(angle_in, angle_mid, angle_out)) {
                if (stroker->at_start)
                    stroker->angle_in = angle_in;
                ft_split_cubic(arc);
                ++splits;
                top += 3;
                // Both halves are new: the start half on top, the end half
                // under it.
                const int entries[2] = {top / 3, top / 3 - 1};
                ft_cubic_tests(stack, tests, known_tests, entries, 2);
                continue;
            }
        }

        const SW_FT_Angle theta[2] = {ft_trig_angle_diff(angle_in, angle_mid) / 2,
                                      ft_trig_angle_diff(angle_mid, angle_out) / 2};
        const SW_FT_Angle phi1 = angle_in + theta[0];
        const SW_FT_Angle phi2 = angle_mid + theta[1];
        SW_FT_Fixed cosines[2];
        const bool cosines_known = ahead.known && ahead.theta[0] == theta[0] && ahead.theta[1] == theta[1];
        if (cosines_known) {
            cosines[0] = ahead.cosines[0];
            cosines[1] = ahead.cosines[1];
        }
        ahead.known = false;

        // The sub-path start or the corner before the piece; the piece's
        // cosines (the x of unit vectors) ride with a corner's rotations.
        ft_corner_rotations corner_rotations(stroker);
        ft_batch_handle units[2];
        if (!cosines_known) {
            units[0] = corner_rotations.unit(theta[0]);
            units[1] = corner_rotations.unit(theta[1]);
        }
        bool cornered;
        SW_FT_Error error = ft_stroker_before_piece(stroker, first_piece, arc[3], angle_in, ft_cubic_corner_limit,
                                                    &corner_rotations, &cornered);
        if (error)
            return error;
        if (!cosines_known) {
            if (cornered) {
                cosines[0] = corner_rotations[units[0]].x;
                cosines[1] = corner_rotations[units[1]].x;
            } else {
                ft_trig_cos_n(2, theta, cosines);
            }
        }
        const SW_FT_Fixed length1 = SW_FT_DivFix(stroker->radius, cosines[0]);
        const SW_FT_Fixed length2 = SW_FT_DivFix(stroker->radius, cosines[1]);

        // Both borders' controls and ends, side by side.
        const SW_FT_Fixed radius = stroker->radius;
        ft_rotations<8> offsets(stroker);
        ft_batch_handle ctrl1_h[2], ctrl2_h[2], end_h[2];
        for (int side = 0; side < 2; ++side) {
            const SW_FT_Angle rotate = ft_side_rotation(side);
            ctrl1_h[side] = offsets.polar(length1, phi1 + rotate);
            ctrl2_h[side] = offsets.polar(length2, phi2 + rotate);
            end_h[side] = offsets.polar(radius, angle_out + rotate);
        }
        // With them the cosines of the next piece when its test is known
        // and it is not split: its half turns are known already, and they
        // are checked when it comes.
        ft_batch_handle ahead_h[2];
        if (top >= 3 && top - 3 < ft_cubic_split_limit && splits < ft_max_curve_splits &&
            (known_tests >> (top / 3 - 1) & 1)) {
            SW_FT_Angle in = angle_out, mid = angle_out, out = angle_out;
            ft_cubic_angles(arc - 3, tests[top / 3 - 1].directions, in, mid, out);
            if (!ft_cubic_piece_is_split(in, mid, out)) {
                ahead.theta[0] = ft_trig_angle_diff(in, mid) / 2;
                ahead.theta[1] = ft_trig_angle_diff(mid, out) / 2;
                ahead_h[0] = offsets.unit(ahead.theta[0]);
                ahead_h[1] = offsets.unit(ahead.theta[1]);
            }
        }
        offsets.run();
        if (ahead_h[0].index >= 0) {
            // The x of a unit vector is the cosine.
            ahead.cosines[0] = offsets[ahead_h[0]].x;
            ahead.cosines[1] = offsets[ahead_h[1]].x;
            ahead.known = true;
        }
        SW_FT_Vector ctrl1[2], ctrl2[2], end[2];
        for (int side = 0; side < 2; ++side) {
            ctrl1[side] = arc[2] + offsets[ctrl1_h[side]];
            ctrl2[side] = arc[1] + offsets[ctrl2_h[side]];
            end[side] = arc[0] + offsets[end_h[side]];
        }
        for (int side = 0; side < 2; ++side) {
            error = ft_stroker_add_piece(stroker, &stroker->borders[side], arc, true, &ctrl1[side], &ctrl2[side],
                                         &end[side]);
            if (error)
                return error;
        }

        first_piece = false;
        known_tests &= ~(uint32_t(1) << (top / 3));
        top -= 3;
        stroker->angle_in = angle_out;
    }
    stroker->center = *to;
    return 0;
}

} // namespace

// A curve on its own: its loops are filled in before it returns.
SW_FT_Error SW_FT_Stroker_ConicTo(SW_FT_Stroker* stroker, const SW_FT_Vector* control, const SW_FT_Vector* to)
{
    const SW_FT_Error error = ft_stroker_conic_to(stroker, control, to);
    ft_stroker_resolve_loops(stroker);
    return error;
}

SW_FT_Error SW_FT_Stroker_CubicTo(SW_FT_Stroker* stroker, const SW_FT_Vector* control1,
                                  const SW_FT_Vector* control2, const SW_FT_Vector* to)
{
    const SW_FT_Error error = ft_stroker_cubic_to(stroker, control1, control2, to);
    ft_stroker_resolve_loops(stroker);
    return error;
}

SW_FT_Error SW_FT_Stroker_BeginSubPath(SW_FT_Stroker* stroker, const SW_FT_Vector* to, SW_FT_Bool open)
{
    stroker->at_start = 1;
    stroker->subpath_open = open ? 1 : 0;
    stroker->center = *to;
    stroker->start_point = *to;
    stroker->angle_in = 0;
    bool butt = !ft_cap_is_round(stroker) && !ft_cap_is_square(stroker);
    stroker->wide_stroke_check =
        stroker->line_join != SW_FT_STROKER_LINEJOIN_ROUND || (stroker->subpath_open && butt);
    return 0;
}

namespace {

// SW_FT_Stroker_EndSubPath; `cornered` when the closed sub-path is back at
// its start and the corner there is made (ft_stroker_line_run).
SW_FT_Error ft_stroker_end_subpath(SW_FT_Stroker* stroker, bool cornered)
{
    SW_FT_StrokeBorder* left = &stroker->borders[0];
    SW_FT_StrokeBorder* right = &stroker->borders[1];
    SW_FT_Error error;
    // The contours close (or border 1 joins border 0) with every point known.
    ft_stroker_resolve_loops(stroker);

    if (!stroker->subpath_open) {
        if (stroker->center.x != stroker->start_point.x || stroker->center.y != stroker->start_point.y) {
            error = SW_FT_Stroker_LineTo(stroker, &stroker->start_point);
            if (error)
                return error;
        }
        if (!cornered) {
            stroker->angle_out = stroker->start_angle;
            error = ft_stroker_process_corner(stroker, stroker->start_line_length);
            if (error)
                return error;
        }
        // The two contours of a closed stroke run in opposite directions.
        ft_stroke_border_close(left, false);
        ft_stroke_border_close(right, true);
        return 0;
    }

    // One contour: along border 0, the end cap, back along border 1 and
    // the start cap.
    error = ft_stroker_cap(stroker, stroker->angle_in);
    if (error)
        return error;

    if (right->start >= 0 && right->num_points > SW_FT_UInt(right->start)) {
        SW_FT_UInt count = right->num_points - SW_FT_UInt(right->start);
        error = ft_stroke_border_grow(left, count);
        if (error)
            return error;
        SW_FT_Vector* dst = left->points + left->num_points;
        unsigned char* dst_tags = left->tags + left->num_points;
        for (SW_FT_UInt i = 0; i < count; ++i) {
            SW_FT_UInt src = right->num_points - 1 - i;
            dst[i] = right->points[src];
            dst_tags[i] = right->tags[src] & ~(SW_FT_STROKE_TAG_BEGIN | SW_FT_STROKE_TAG_END);
        }
        left->num_points += count;
        right->num_points = SW_FT_UInt(right->start);
        left->movable = 0;
        right->movable = 0;
    }

    stroker->center = stroker->start_point;
    error = ft_stroker_cap(stroker, stroker->start_angle + SW_FT_ANGLE_180);
    if (error)
        return error;
    ft_stroke_border_close(left, false);
    return 0;
}

} // namespace

SW_FT_Error SW_FT_Stroker_EndSubPath(SW_FT_Stroker* stroker)
{
    return ft_stroker_end_subpath(stroker, false);
}

SW_FT_Error SW_FT_Stroker_GetBorderCounts(SW_FT_Stroker* stroker, SW_FT_UInt border,
                                          SW_FT_UInt* num_points, SW_FT_UInt* num_contours)
{
    SW_FT_UInt points = 0, contours = 0;
    SW_FT_Error error = -1;
    if (stroker && border <= 1) {
        ft_stroker_resolve_loops(stroker);
        ft_stroke_border_get_counts(&stroker->borders[border], &points, &contours);
        error = 0;
    }
    if (num_points)
        *num_points = points;
    if (num_contours)
        *num_contours = contours;
    return error;
}

SW_FT_Error SW_FT_Stroker_GetCounts(SW_FT_Stroker* stroker, SW_FT_UInt* num_points,
                                    SW_FT_UInt* num_contours)
{
    SW_FT_UInt points0, contours0, points1, contours1;
    ft_stroker_resolve_loops(stroker);
    ft_stroke_border_get_counts(&stroker->borders[0], &points0, &contours0);
    ft_stroke_border_get_counts(&stroker->borders[1], &points1, &contours1);
    *num_points = points0 + points1;
    *num_contours = contours0 + contours1;
    return 0;
}

void SW_FT_Stroker_ExportBorder(SW_FT_Stroker* stroker, SW_FT_UInt border, SW_FT_Outline* outline)
{
    ft_stroker_resolve_loops(stroker);
    if (border > 1 || !stroker->borders[border].valid)
        return;
    ft_stroke_border_export(&stroker->borders[border], outline);
}

void SW_FT_Stroker_Export(SW_FT_Stroker* stroker, SW_FT_Outline* outline)
{
    SW_FT_Stroker_ExportBorder(stroker, 0, outline);
    SW_FT_Stroker_ExportBorder(stroker, 1, outline);
}

namespace {

// The contour ends well formed, so that every index read below is in
// range, and the arrays there.
bool ft_stroker_outline_is_valid(const SW_FT_Outline* outline)
{
    if (!zeltra_outline_well_formed(*outline))
        return false;
    return outline->point_count == 0 || (outline->points && outline->tags && outline->contour_open);
}

inline SW_FT_Vector ft_midpoint(SW_FT_Vector a, SW_FT_Vector b)
{
    return {static_cast<SW_FT_Pos>(ft_add64(a.x, b.x) / 2), static_cast<SW_FT_Pos>(ft_add64(a.y, b.y) / 2)};
}

inline int ft_outline_tag(const SW_FT_Outline* outline, int index)
{
    int tag = outline->tags[index] & 3;
    return tag == 3 ? SW_FT_CURVE_TAG_CUBIC : tag;
}

// Strokes the contour of points first .. last; -2 when it is malformed.
SW_FT_Error ft_stroker_parse_contour(SW_FT_Stroker* stroker, const SW_FT_Outline* outline, int first,
                                     int last, SW_FT_Bool open)
{
    const SW_FT_Vector* points = outline->points;
    SW_FT_Vector v_start = points[first];
    int limit = last;
    int pos = first;

    int tag = ft_outline_tag(outline, first);
    if (tag == SW_FT_CURVE_TAG_CUBIC)
        return -2;
    if (tag == SW_FT_CURVE_TAG_CONIC) {
        // Start at the last point when it is on the curve, else halfway
        // between the last and the first; the first is then a control.
        if (ft_outline_tag(outline, last) == SW_FT_CURVE_TAG_ON) {
            v_start = points[last];
            limit = last - 1;
        } else {
            v_start = ft_midpoint(points[first], points[last]);
        }
        pos = first - 1;
    }

    SW_FT_Stroker_BeginSubPath(stroker, &v_start, open);

    SW_FT_Error error = 0;
    bool cornered = false; // the corner at the start of a closed contour is made
    while (pos < limit) {
        ++pos;
        tag = ft_outline_tag(outline, pos);
        if (tag == SW_FT_CURVE_TAG_ON) {
            // A run of straight segments: their directions and lengths side
            // by side, as many as one CORDIC block holds.  Each starts where
            // the one before ended (a segment of length 0 leaves the current
            // point where it is, which is its end).
            int run = 1;
            while (run < ft_line_run && pos + run <= limit &&
                   ft_outline_tag(outline, pos + run) == SW_FT_CURVE_TAG_ON)
                ++run;
            SW_FT_Vector deltas[ft_line_run];
            SW_FT_Angle angles[ft_line_run];
            SW_FT_Fixed lengths[ft_line_run];
            for (int k = 0; k < run; ++k)
                deltas[k] = points[pos + k] - (k == 0 ? stroker->center : points[pos + k - 1]);
            ft_trig_atan2_length_n(run, deltas, angles, lengths);
            // Corners side by side where the run has two or more.
            const int least = stroker->at_start ? 3 : 2; // segments for two corners
            int segments = 0;
            if (run >= least && !stroker->one_by_one)
                for (int k = 0; k < run; ++k)
                    segments += deltas[k].x != 0 || deltas[k].y != 0;
            if (segments >= least) {
                // Back at the start of a closed contour, the run also makes
                // the corner there.
                const SW_FT_Vector& last_point = points[pos + run - 1];
                cornered = !open && pos + run - 1 == limit && last_point.x == v_start.x && last_point.y == v_start.y;
                error = ft_stroker_line_run(stroker, &points[pos], deltas, angles, lengths, run, cornered);
            } else {
                for (int k = 0; k < run && !error; ++k)
                    if (deltas[k].x != 0 || deltas[k].y != 0)
                        error = ft_stroker_line_to(stroker, &points[pos + k], angles[k], lengths[k]);
            }
            pos += run - 1;
        } else if (tag == SW_FT_CURVE_TAG_CONIC) {
            SW_FT_Vector control = points[pos];
            bool closed = true; // the contour ran out with a control pending
            while (pos < limit) {
                ++pos;
                int next = ft_outline_tag(outline, pos);
                if (next == SW_FT_CURVE_TAG_ON) {
                    error = ft_stroker_conic_to(stroker, &control, &points[pos]);
                    closed = false;
                    break;
                }
                if (next != SW_FT_CURVE_TAG_CONIC)
                    return -2;
                SW_FT_Vector middle = ft_midpoint(control, points[pos]);
                error = ft_stroker_conic_to(stroker, &control, &middle);
                if (error)
                    return error;
                control = points[pos];
            }
            if (closed) {
                error = ft_stroker_conic_to(stroker, &control, &v_start);
                if (error)
                    return error;
                break;
            }
        } else {
            if (pos + 1 > limit || ft_outline_tag(outline, pos + 1) != SW_FT_CURVE_TAG_CUBIC)
                return -2;
            const SW_FT_Vector* control1 = &points[pos];
            const SW_FT_Vector* control2 = &points[pos + 1];
            pos += 1;
            if (pos + 1 <= limit) {
                pos += 1;
                error = ft_stroker_cubic_to(stroker, control1, control2, &points[pos]);
            } else {
                error = ft_stroker_cubic_to(stroker, control1, control2, &v_start);
                if (error)
                    return error;
                break;
            }
        }
        if (error)
            return error;
    }

    // A contour whose points all coincide leaves no trace.
    if (!stroker->at_start)
        return ft_stroker_end_subpath(stroker, cornered);
    return 0;
}

} // namespace

SW_FT_Error SW_FT_Stroker_ParseOutline(SW_FT_Stroker* stroker, const SW_FT_Outline* outline)
{
    if (!stroker || !outline)
        return -1;
    SW_FT_Stroker_Rewind(stroker);
    if (!ft_stroker_outline_is_valid(outline))
        return -2;

    int first = 0;
    for (int n = 0; n < outline->contour_count; ++n) {
        int last = outline->contour_ends[n];
        if (last > first) {
            SW_FT_Error error =
                ft_stroker_parse_contour(stroker, outline, first, last, outline->contour_open[n]);
            if (error) {
                ft_stroker_resolve_loops(stroker); // the borders as far as they came
                return error;
            }
        }
        first = last + 1;
    }
    return 0;
}
