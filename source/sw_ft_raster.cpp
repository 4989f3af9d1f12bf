// sw_ft_raster.cpp - the anti-aliased scanline rasterizer.
//
// Exact-area coverage: every edge of the outline is walked across a grid of
// pixel cells, and each cell it touches accumulates `cover` (how far the
// edges cross it vertically, signed by direction) and `area` (the doubled
// signed area between the edges and the cell's left side).  A sweep along
// each row then turns the running sums into spans of 8-bit coverage.
//
// Cells come from a 16 KB pool on the stack.  The rows of the outline are
// rendered in bands that fit the pool; a band whose cells overflow is split
// in halves, and a single row that still does not fit is rendered again
// with a larger pool from the heap, so nothing is ever lost.
//
// All internal arithmetic (cell coordinates, pen, cover, reciprocals,
// `prod`) is 64-bit on every target, so the four builds produce the same
// spans even though SW_FT_Pos is only 32 bits wide on three of them.
#include "zeltra-private.h"

#include <math.h>

namespace {

typedef int64_t TPos;   // 24.8 subpixel coordinate, or a cell column/row
typedef int64_t TArea;  // cover * 512 - area in the sweep

constexpr int PIXEL_BITS = 8;
constexpr TPos ONE_PIXEL = 1 << PIXEL_BITS;

// Outline coordinates are read clamped to the signed 32-bit range, the
// widest a 26.6 SW_FT_Pos holds on three of the four targets; this keeps
// outlines hand-built on 64-bit Linux within the 64-bit arithmetic below
// (24.8 values stay below 2^34, `prod` below 2^43).
constexpr int64_t COORD_MIN = INT32_MIN;
constexpr int64_t COORD_MAX = INT32_MAX;

// The span fields are 16-bit; every clip box is cut to this range.
constexpr TPos SPAN_MIN = -32768;
constexpr TPos SPAN_MAX = 32767;

struct gray_vector {
    TPos x;
    TPos y;
};

struct gray_cell {
    TPos x;          // column relative to min_x; -1 for everything left of it
    TPos cover;      // vertical extent of the edges in the cell, 1/256 pixel
    int32_t area;    // doubled area left of the edges (wraps, never overflows)
    gray_cell* next; // next cell of the row, larger x
};

constexpr long POOL_SIZE = 16384;
constexpr long CELL_SLOT = sizeof(gray_cell);
constexpr int32_t BAND_SIZE = static_cast<int32_t>(POOL_SIZE / (8 * CELL_SLOT));
constexpr int MAX_BANDS = 39;
constexpr int BAND_STACK_SIZE = 40;
constexpr int SPAN_BUFFER = 256;
constexpr int CURVE_STACK = 32 * 3 + 1;

// Where the last cell of a row was recorded (see gray_record_cell); a few
// rows share a slot, told apart by `row`.
struct gray_row_hint {
    TPos row;
    gray_cell* prev; // the cell before it, null at the row's head
};
constexpr int ROW_HINTS = 64;

struct gray_span_box {
    int32_t min_x;
    int32_t min_y;
    int32_t max_x; // largest x + len
    int32_t max_y;
};

struct gray_worker {
    TPos cell_x;
    TPos cell_y;
    TPos min_x;
    TPos max_x;
    TPos min_y;
    TPos max_y;
    TPos width;
    TPos height;
    int32_t area;
    TPos cover;
    int32_t invalid;
    gray_cell* cells;
    int64_t max_cells;
    int64_t num_cells;
    TPos pos_x;
    TPos pos_y;
    gray_vector curve_stack[CURVE_STACK];
    int32_t level_stack[32];
    SW_FT_Outline outline;
    gray_vector clip_min; // clip box in whole pixels, max exclusive
    gray_vector clip_max;
    gray_span_box span_box;
    SW_FT_Span spans[SPAN_BUFFER];
    int32_t num_spans;
    SW_FT_SpanFunc span_func;
    void* span_user;
    int32_t band_size;
    // Set when the pool is full: from then on nothing is recorded and the
    // decomposition unwinds to its caller, which reports -4.  A plain flag
    // instead of a non-local jump behaves the same on every runtime.
    bool overflow;
    void* pool;
    int64_t pool_size;
    gray_cell** rows;
    int64_t row_count;
    gray_row_hint hints[ROW_HINTS];
};

// Wrapping addition for the 32-bit areas: ordinary shapes never come near
// the limit, and pathological ones (thousands of edges through one pixel)
// stay defined; the sum is exact whenever the true total fits 32 bits.
inline int32_t area_add(int32_t a, int64_t b)
{
    return static_cast<int32_t>(static_cast<uint32_t>(a) + static_cast<uint32_t>(b));
}

inline TPos clamp_coord(SW_FT_Pos v)
{
    int64_t w = v;
    return w < COORD_MIN ? COORD_MIN : w > COORD_MAX ? COORD_MAX : w;
}

inline gray_vector gray_load(const SW_FT_Vector& v) { return {clamp_coord(v.x), clamp_coord(v.y)}; }

// 26.6 to 24.8; a multiplication, since shifting a negative value left is
// undefined.
inline TPos upscale(TPos v) { return v * 4; }
inline TPos trunc_pixel(TPos v) { return v >> PIXEL_BITS; }
inline TPos frac_pixel(TPos v) { return v & (ONE_PIXEL - 1); }

inline TPos abs64(TPos v) { return v < 0 ? -v : v; }

// Rounds toward minus infinity; b > 0.
inline TPos floor_div(TPos a, TPos b)
{
    TPos q = a / b;
    return (a % b != 0 && a < 0) ? q - 1 : q;
}

// a / b without a division, where r = (2^56 - 1) / b.
inline TPos udiv(TPos a, TPos r)
{
    return static_cast<TPos>((static_cast<uint64_t>(a) * static_cast<uint64_t>(r)) >> 56);
}

constexpr TPos RECIPROCAL_ONE = (int64_t(1) << 56) - 1;

// ---------------------------------------------------------------------------
// Cells
// ---------------------------------------------------------------------------

void gray_record_cell(gray_worker& w)
{
    if (w.overflow)
        return;
    const TPos x = w.cell_x < w.width ? w.cell_x : w.width;
    // Start after the cell that preceded the last one recorded in this row
    // when it lies left of x: edges record their cells of a row one after
    // another, to the right or to the left, so the search is mostly one or
    // two steps instead of a walk from the row's head.
    gray_row_hint& hint = w.hints[w.cell_y & (ROW_HINTS - 1)];
    gray_cell* prev = nullptr;
    gray_cell** link = &w.rows[w.cell_y];
    if (hint.row == w.cell_y && hint.prev && hint.prev->x < x) {
        prev = hint.prev;
        link = &prev->next;
    }
    for (;;) {
        gray_cell* cell = *link;
        if (!cell || cell->x > x)
            break;
        if (cell->x == x) {
            cell->area = area_add(cell->area, w.area);
            cell->cover += w.cover;
            hint.row = w.cell_y;
            hint.prev = prev;
            return;
        }
        prev = cell;
        link = &cell->next;
    }
    if (w.num_cells >= w.max_cells) {
        w.overflow = true;
        return;
    }
    gray_cell* cell = w.cells + w.num_cells++;
    cell->x = x;
    cell->area = w.area;
    cell->cover = w.cover;
    cell->next = *link;
    *link = cell;
    hint.row = w.cell_y;
    hint.prev = prev;
}

inline void gray_flush_cell(gray_worker& w)
{
    if (!w.invalid && (w.area | w.cover))
        gray_record_cell(w);
}

// Makes the cell of absolute pixel (ex, ey) current.
inline void gray_set_cell(gray_worker& w, TPos ex, TPos ey)
{
    ey -= w.min_y;
    if (ex > w.max_x)
        ex = w.max_x;
    ex -= w.min_x;
    if (ex < 0)
        ex = -1;
    if (ex != w.cell_x || ey != w.cell_y) {
        gray_flush_cell(w);
        w.area = 0;
        w.cover = 0;
        w.cell_x = ex;
        w.cell_y = ey;
    }
    w.invalid = static_cast<uint64_t>(ey) >= static_cast<uint64_t>(w.height) || ex >= w.width;
}

// ---------------------------------------------------------------------------
// Edges
// ---------------------------------------------------------------------------

void gray_render_line(gray_worker& w, TPos to_x, TPos to_y);
void gray_walk_line(gray_worker& w, TPos to_x, TPos to_y);

// Lines at least this long in x or y (2^22 pixels, past the row jump of the
// walk: only hand-built outlines and far-away points clamped by the path
// conversion have them) would be walked cell by cell through every column
// they cross, millions of steps in every band.  Shorter lines are walked
// exactly as before.
constexpr TPos LONG_LINE = TPos(1) << 30;

// Moves the pen to (x, y) without recording anything: for pieces of an edge
// that record nothing anyway, and for horizontal moves, which add neither
// cover nor area.
void gray_jump(gray_worker& w, TPos x, TPos y)
{
    gray_set_cell(w, trunc_pixel(x), trunc_pixel(y));
    w.pos_x = x;
    w.pos_y = y;
}

// A long sloping edge is cut where it crosses the band's first and last
// row and the area's left and right sides.  Pieces above or below the band
// or right of the area record nothing; a piece left of the area only adds
// its vertical extent to column -1, which a vertical edge just left of the
// area does exactly; the piece inside the area is short and walked as
// usual.  The cut points are rounded to the subpixel grid, in IEEE doubles,
// so every target cuts at the same points.
void gray_render_long_line(gray_worker& w, TPos to_x, TPos to_y)
{
    const double x0 = static_cast<double>(w.pos_x), y0 = static_cast<double>(w.pos_y);
    const double dx = static_cast<double>(to_x) - x0, dy = static_cast<double>(to_y) - y0;
    const double top = static_cast<double>(w.min_y * ONE_PIXEL), bottom = static_cast<double>(w.max_y * ONE_PIXEL);
    const double left = static_cast<double>(w.min_x * ONE_PIXEL), right = static_cast<double>(w.max_x * ONE_PIXEL);
    auto clamp01 = [](double t) { return t < 0.0 ? 0.0 : t > 1.0 ? 1.0 : t; };
    auto x_at = [&](double t) { return t >= 1.0 ? to_x : static_cast<TPos>(floor(x0 + dx * t + 0.5)); };
    auto y_at = [&](double t) { return t >= 1.0 ? to_y : static_cast<TPos>(floor(y0 + dy * t + 0.5)); };

    double t0 = clamp01((top - y0) / dy), t1 = clamp01((bottom - y0) / dy);
    if (t0 > t1) {
        const double t = t0;
        t0 = t1;
        t1 = t;
    }
    double cuts[4] = {t0, 0, 0, t1};
    int n = 1;
    const double sides[2] = {(left - x0) / dx, (right - x0) / dx};
    for (double t : sides)
        if (t > t0 && t < t1)
            cuts[n++] = t;
    if (n == 3 && cuts[1] > cuts[2]) {
        const double t = cuts[1];
        cuts[1] = cuts[2];
        cuts[2] = t;
    }
    cuts[n++] = t1;

    if (t0 > 0.0)
        gray_jump(w, x_at(t0), y_at(t0)); // the part before the band's rows
    for (int i = 0; i + 1 < n; ++i) {
        const double a = cuts[i], b = cuts[i + 1];
        if (!(b > a))
            continue;
        const TPos xb = x_at(b), yb = y_at(b);
        const double middle = x0 + dx * (0.5 * (a + b));
        if (middle < left) {
            const TPos side = w.min_x * ONE_PIXEL - 1;
            gray_jump(w, side, w.pos_y);
            gray_render_line(w, side, yb);
        } else if (middle > right) {
            gray_jump(w, xb, yb);
        } else {
            gray_jump(w, x_at(a), w.pos_y);
            gray_walk_line(w, xb, yb);
        }
    }
    if (w.pos_x != to_x || w.pos_y != to_y)
        gray_jump(w, to_x, to_y); // the rest: horizontal, or past the band's rows
}

void gray_render_line(gray_worker& w, TPos to_x, TPos to_y)
{
    TPos ey1 = trunc_pixel(w.pos_y);
    TPos ey2 = trunc_pixel(to_y);
    if ((ey1 >= w.max_y && ey2 >= w.max_y) || (ey1 < w.min_y && ey2 < w.min_y)) {
        w.pos_x = to_x;
        w.pos_y = to_y;
        return;
    }
    if (to_x != w.pos_x && to_y != w.pos_y) {
        // Wholly right of the area the walk records nothing; wholly left of
        // it, every cell is column -1, where only the vertical extent row by
        // row counts, exactly as for a vertical edge.  Neither is walked
        // across its columns.
        const TPos cx1 = trunc_pixel(w.pos_x), cx2 = trunc_pixel(to_x);
        if (cx1 >= w.max_x && cx2 >= w.max_x) {
            gray_jump(w, to_x, to_y);
            return;
        }
        if (cx1 < w.min_x && cx2 < w.min_x) {
            const TPos side = w.min_x * ONE_PIXEL - 1;
            gray_jump(w, side, w.pos_y);
            gray_render_line(w, side, to_y);
            gray_jump(w, to_x, to_y);
            return;
        }
        if (abs64(to_x - w.pos_x) >= LONG_LINE || abs64(to_y - w.pos_y) >= LONG_LINE) {
            gray_render_long_line(w, to_x, to_y);
            return;
        }
    }
    gray_walk_line(w, to_x, to_y);
}

// Walks the edge from the pen to (to_x, to_y) cell by cell, recording cover
// and area; the edge touches the band's rows.
void gray_walk_line(gray_worker& w, TPos to_x, TPos to_y)
{
    TPos ey1 = trunc_pixel(w.pos_y);
    TPos ey2 = trunc_pixel(to_y);
    TPos ex1 = trunc_pixel(w.pos_x);
    TPos ex2 = trunc_pixel(to_x);
    TPos fx1 = frac_pixel(w.pos_x);
    TPos fy1 = frac_pixel(w.pos_y);
    TPos fx2, fy2;
    TPos dx, dy;

    if (ex1 == ex2 && ey1 == ey2)
        goto last_piece;

    dy = to_y - w.pos_y;
    if (dy == 0) {
        gray_set_cell(w, ex2, ey1);
        goto last_piece;
    }

    dx = to_x - w.pos_x;
    if (dx == 0) {
        if (dy > 0) {
            // Rows above the band hold no cells: enter its first row.
            if (ey1 < w.min_y) {
                ey1 = w.min_y;
                fy1 = 0;
                gray_set_cell(w, ex1, ey1);
            }
            while (ey1 != ey2) {
                fy2 = ONE_PIXEL;
                w.cover += fy2 - fy1;
                w.area = area_add(w.area, (fy2 - fy1) * fx1 * 2);
                fy1 = 0;
                ey1++;
                if (ey1 >= w.max_y) { // the rest lies below the band
                    gray_set_cell(w, ex2, ey2);
                    break;
                }
                gray_set_cell(w, ex1, ey1);
            }
        } else {
            if (ey1 >= w.max_y) {
                ey1 = w.max_y - 1;
                fy1 = ONE_PIXEL;
                gray_set_cell(w, ex1, ey1);
            }
            while (ey1 != ey2) {
                fy2 = 0;
                w.cover += fy2 - fy1;
                w.area = area_add(w.area, (fy2 - fy1) * fx1 * 2);
                fy1 = ONE_PIXEL;
                ey1--;
                if (ey1 < w.min_y) {
                    gray_set_cell(w, ex2, ey2);
                    break;
                }
                gray_set_cell(w, ex1, ey1);
            }
        }
        goto last_piece;
    }

    {
        // prod tells on which side and where the line leaves the cell: it
        // is the cross product of the line's direction with the vector from
        // the cell's top-left corner to the line's start.
        TPos prod = dx * fy1 - dy * fx1;
        const TPos dx_r = RECIPROCAL_ONE / dx;
        const TPos dy_r = RECIPROCAL_ONE / dy;
        const TPos dx_one = dx * ONE_PIXEL;
        const TPos dy_one = dy * ONE_PIXEL;

        // Cells in rows outside the band are never recorded, so the walk
        // jumps straight to the cell where it would enter the band, with
        // the state it would have there.  prod of any cell follows from the
        // start cell's, and the exit tests below select exactly one column
        // of the row before the band; one division finds it.  The products
        // stay within 64 bits for lines shorter than 2^22 pixels; longer
        // ones (only hand-built outlines have them) walk every cell.
        if (abs64(dx) < (TPos(1) << 30) && abs64(dy) < (TPos(1) << 30)) {
            if (dy > 0 && ey1 < w.min_y) {
                // Leaves row min_y - 1 downwards from the one column where
                // -256 dy < prod(ex, min_y) <= 0.
                const TPos c = prod - dx_one * (w.min_y - ey1);
                const TPos j = floor_div(-c, dy_one);
                prod = c + dy_one * j;
                fx1 = udiv(-prod, dy_r);
                fy1 = 0;
                ex1 += j;
                ey1 = w.min_y;
                gray_set_cell(w, ex1, ey1);
            } else if (dy < 0 && ey1 >= w.max_y) {
                // Leaves row max_y upwards from the one column where
                // 0 <= q < 256 |dy| (dx > 0) or 0 < q <= 256 |dy| (dx < 0),
                // q = prod(ex, max_y): a line through a corner leaves
                // through the side first.
                const TPos k = prod - dx_one * (w.max_y - ey1);
                const TPos d = -dy_one;
                const TPos j = dx > 0 ? floor_div(k, d) : -floor_div(-k, d) - 1;
                const TPos q = k - d * j;
                fx1 = udiv(q, -dy_r);
                prod = q + dx_one;
                fy1 = ONE_PIXEL;
                ex1 += j;
                ey1 = w.max_y - 1;
                gray_set_cell(w, ex1, ey1);
            }
        }

        while (ex1 != ex2 || ey1 != ey2) {
            if (prod <= 0 && prod - dx_one > 0) { // left
                fx2 = 0;
                fy2 = udiv(-prod, -dx_r);
                prod -= dy_one;
                w.cover += fy2 - fy1;
                w.area = area_add(w.area, (fy2 - fy1) * (fx1 + fx2));
                fx1 = ONE_PIXEL;
                fy1 = fy2;
                ex1--;
            } else if (prod - dx_one <= 0 && prod - dx_one + dy_one > 0) { // down
                prod -= dx_one;
                fx2 = udiv(-prod, dy_r);
                fy2 = ONE_PIXEL;
                w.cover += fy2 - fy1;
                w.area = area_add(w.area, (fy2 - fy1) * (fx1 + fx2));
                fx1 = fx2;
                fy1 = 0;
                ey1++;
                if (ey1 >= w.max_y && dy > 0) { // the rest lies below the band
                    gray_set_cell(w, ex2, ey2);
                    break;
                }
            } else if (prod - dx_one + dy_one <= 0 && prod + dy_one >= 0) { // right
                prod += dy_one;
                fx2 = ONE_PIXEL;
                fy2 = udiv(prod, dx_r);
                w.cover += fy2 - fy1;
                w.area = area_add(w.area, (fy2 - fy1) * (fx1 + fx2));
                fx1 = 0;
                fy1 = fy2;
                ex1++;
            } else { // up
                fx2 = udiv(prod, -dy_r);
                fy2 = 0;
                prod += dx_one;
                w.cover += fy2 - fy1;
                w.area = area_add(w.area, (fy2 - fy1) * (fx1 + fx2));
                fx1 = fx2;
                fy1 = ONE_PIXEL;
                ey1--;
                if (ey1 < w.min_y && dy < 0) { // the rest lies above the band
                    gray_set_cell(w, ex2, ey2);
                    break;
                }
            }
            gray_set_cell(w, ex1, ey1);
        }
    }

last_piece:
    fx2 = frac_pixel(to_x);
    fy2 = frac_pixel(to_y);
    w.cover += fy2 - fy1;
    w.area = area_add(w.area, (fy2 - fy1) * (fx1 + fx2));
    w.pos_x = to_x;
    w.pos_y = to_y;
}


// Whether a piece of curve can be passed over whole instead of split into
// lines: 1 when nothing it crosses is recorded (its points all above or all
// below the band's rows), 2 when its points all lie right of the area
// (nothing recorded either), 3 when they all lie left of it, 0 otherwise.
// A curve stays inside the hull of its points, and it is continuous, so
// left of the area its cover row by row is that of a vertical edge between
// its ends.  Far-away curves are then not split into thousands of lines
// in every band.
int gray_curve_outside(const gray_worker& w, const gray_vector* p, int n)
{
    bool above = true, below = true, right = true, left = true;
    for (int i = 0; i < n; ++i) {
        const TPos row = trunc_pixel(p[i].y), column = trunc_pixel(p[i].x);
        above = above && row < w.min_y;
        below = below && row >= w.max_y;
        right = right && column >= w.max_x;
        left = left && column < w.min_x;
    }
    return above || below ? 1 : right ? 2 : left ? 3 : 0;
}

void gray_pass_curve(gray_worker& w, int outside, const gray_vector& to)
{
    if (outside == 1) {
        w.pos_x = to.x;
        w.pos_y = to.y;
    } else if (outside == 2) {
        gray_jump(w, to.x, to.y);
    } else {
        const TPos side = w.min_x * ONE_PIXEL - 1;
        gray_jump(w, side, w.pos_y);
        gray_render_line(w, side, to.y);
        gray_jump(w, to.x, to.y);
    }
}

// Points arrive in 26.6, already clamped.
void gray_move_to(const gray_vector& to, gray_worker& w)
{
    gray_flush_cell(w);
    TPos x = upscale(to.x);
    TPos y = upscale(to.y);
    TPos ex = trunc_pixel(x);
    if (ex > w.max_x)
        ex = w.max_x;
    w.cell_x = ex < w.min_x ? -1 : ex - w.min_x;
    w.cell_y = trunc_pixel(y) - w.min_y;
    w.area = 0;
    w.cover = 0;
    w.invalid = 0;
    gray_set_cell(w, trunc_pixel(x), trunc_pixel(y));
    w.pos_x = x;
    w.pos_y = y;
}

void gray_line_to(const gray_vector& to, gray_worker& w) { gray_render_line(w, upscale(to.x), upscale(to.y)); }

void gray_split_conic(gray_vector* arc)
{
    TPos a, b;
    arc[4].x = arc[2].x;
    a = arc[0].x + arc[1].x;
    b = arc[1].x + arc[2].x;
    arc[3].x = b >> 1;
    arc[2].x = (a + b) >> 2;
    arc[1].x = a >> 1;

    arc[4].y = arc[2].y;
    a = arc[0].y + arc[1].y;
    b = arc[1].y + arc[2].y;
    arc[3].y = b >> 1;
    arc[2].y = (a + b) >> 2;
    arc[1].y = a >> 1;
}

void gray_conic_to(const gray_vector& control, const gray_vector& to, gray_worker& w)
{
    gray_vector* arc = w.curve_stack;
    arc[0] = {upscale(to.x), upscale(to.y)};
    arc[1] = {upscale(control.x), upscale(control.y)};
    arc[2] = {w.pos_x, w.pos_y};

    TPos dx = abs64(arc[2].x + arc[0].x - 2 * arc[1].x);
    TPos dy = abs64(arc[2].y + arc[0].y - 2 * arc[1].y);
    TPos d = dx > dy ? dx : dy;
    TPos y_min = arc[0].y, y_max = arc[0].y;
    for (int i = 1; i < 3; ++i) {
        if (arc[i].y < y_min)
            y_min = arc[i].y;
        if (arc[i].y > y_max)
            y_max = arc[i].y;
    }
    if (d < ONE_PIXEL / 4 || trunc_pixel(y_min) >= w.max_y || trunc_pixel(y_max) < w.min_y) {
        gray_render_line(w, arc[0].x, arc[0].y);
        return;
    }

    int32_t level = 0;
    do {
        d >>= 2;
        level++;
    } while (d > ONE_PIXEL / 4);

    int32_t* levels = w.level_stack;
    int top = 0;
    levels[0] = level;
    do {
        level = levels[top];
        const int outside = level > 0 ? gray_curve_outside(w, arc, 3) : 0;
        if (outside) {
            gray_pass_curve(w, outside, arc[0]);
            if (w.overflow)
                return;
            top--;
            arc -= 2;
            continue;
        }
        if (level > 0) {
            gray_split_conic(arc);
            arc += 2;
            top++;
            levels[top] = levels[top - 1] = level - 1;
            continue;
        }
        gray_render_line(w, arc[0].x, arc[0].y);
        if (w.overflow)
            return;
        top--;
        arc -= 2;
    } while (top >= 0);
}

void gray_split_cubic(gray_vector* arc)
{
    TPos a, b, c;
    arc[6].x = arc[3].x;
    a = arc[0].x + arc[1].x;
    b = arc[1].x + arc[2].x;
    c = arc[2].x + arc[3].x;
    arc[5].x = c >> 1;
    arc[4].x = (c + b) >> 2;
    arc[1].x = a >> 1;
    arc[2].x = (a + b) >> 2;
    arc[3].x = (a + b + c + b) >> 3;

    arc[6].y = arc[3].y;
    a = arc[0].y + arc[1].y;
    b = arc[1].y + arc[2].y;
    c = arc[2].y + arc[3].y;
    arc[5].y = c >> 1;
    arc[4].y = (c + b) >> 2;
    arc[1].y = a >> 1;
    arc[2].y = (a + b) >> 2;
    arc[3].y = (a + b + c + b) >> 3;
}

void gray_cubic_to(const gray_vector& control1, const gray_vector& control2, const gray_vector& to, gray_worker& w)
{
    gray_vector* arc = w.curve_stack;
    arc[0] = {upscale(to.x), upscale(to.y)};
    arc[1] = {upscale(control2.x), upscale(control2.y)};
    arc[2] = {upscale(control1.x), upscale(control1.y)};
    arc[3] = {w.pos_x, w.pos_y};

    bool all_below = true, all_above = true;
    for (int i = 0; i < 4; ++i) {
        TPos row = trunc_pixel(arc[i].y);
        all_below = all_below && row >= w.max_y;
        all_above = all_above && row < w.min_y;
    }
    if (all_below || all_above) {
        w.pos_x = arc[0].x;
        w.pos_y = arc[0].y;
        return;
    }

    const TPos limit = ONE_PIXEL / 2;
    for (;;) {
        if (const int outside = gray_curve_outside(w, arc, 4)) {
            gray_pass_curve(w, outside, arc[0]);
            if (arc == w.curve_stack || w.overflow)
                return;
            arc -= 3;
            continue;
        }
        // The tests shrink four times per split, so coordinates within the
        // 32-bit range never come near the end of the stack; the bound only
        // makes that certain.
        if (arc + 6 < w.curve_stack + CURVE_STACK &&
            (abs64(2 * arc[0].x - 3 * arc[1].x + arc[3].x) > limit ||
             abs64(2 * arc[0].y - 3 * arc[1].y + arc[3].y) > limit ||
             abs64(arc[0].x - 3 * arc[2].x + 2 * arc[3].x) > limit ||
             abs64(arc[0].y - 3 * arc[2].y + 2 * arc[3].y) > limit)) {
            gray_split_cubic(arc);
            arc += 3;
            continue;
        }
        gray_render_line(w, arc[0].x, arc[0].y);
        if (arc == w.curve_stack || w.overflow)
            return;
        arc -= 3;
    }
}

inline gray_vector midpoint(const gray_vector& a, const gray_vector& b)
{
    return {(a.x + b.x) / 2, (a.y + b.y) / 2};
}

// Decomposes the whole outline for the current band: 0, -1 for a malformed
// contour, -4 when the cell pool overflowed.
int gray_decompose(gray_worker& w)
{
    const SW_FT_Outline& outline = w.outline;
    const SW_FT_Vector* points = outline.points;
    const unsigned char* tags = outline.tags;
    int first = 0;

    for (int n = 0; n < outline.contour_count; ++n) {
        const int last = outline.contour_ends[n];
        if (last < first)
            return -1;
        int limit = last;
        gray_vector v_start = gray_load(points[first]);
        gray_vector v_control;
        int point = first;
        int tag = tags[point] & 3;
        bool finished = false;

        if (tag >= SW_FT_CURVE_TAG_CUBIC)
            return -1;
        if (tag == SW_FT_CURVE_TAG_CONIC) {
            // Start at the last point if it is on the curve, else halfway
            // between the first and last control points.
            gray_vector v_last = gray_load(points[last]);
            if ((tags[last] & 3) == SW_FT_CURVE_TAG_ON) {
                v_start = v_last;
                limit--;
            } else {
                v_start = midpoint(v_start, v_last);
            }
            point--;
        }

        gray_move_to(v_start, w);
        if (w.overflow)
            return -4;

        while (point < limit && !finished) {
            point++;
            tag = tags[point] & 3;
            if (tag == SW_FT_CURVE_TAG_ON) {
                gray_line_to(gray_load(points[point]), w);
            } else if (tag == SW_FT_CURVE_TAG_CONIC) {
                v_control = gray_load(points[point]);
                for (;;) {
                    if (point >= limit) {
                        gray_conic_to(v_control, v_start, w);
                        finished = true;
                        break;
                    }
                    point++;
                    tag = tags[point] & 3;
                    gray_vector vec = gray_load(points[point]);
                    if (tag == SW_FT_CURVE_TAG_ON) {
                        gray_conic_to(v_control, vec, w);
                        break;
                    }
                    if (tag != SW_FT_CURVE_TAG_CONIC)
                        return -1;
                    gray_conic_to(v_control, midpoint(v_control, vec), w);
                    if (w.overflow)
                        return -4;
                    v_control = vec;
                }
            } else {
                if (point + 1 > limit || (tags[point + 1] & 3) != SW_FT_CURVE_TAG_CUBIC)
                    return -1;
                gray_vector vec1 = gray_load(points[point]);
                gray_vector vec2 = gray_load(points[point + 1]);
                point += 2;
                if (point <= limit) {
                    gray_cubic_to(vec1, vec2, gray_load(points[point]), w);
                } else {
                    gray_cubic_to(vec1, vec2, v_start, w);
                    finished = true;
                }
            }
            if (w.overflow)
                return -4;
        }
        if (!finished)
            gray_line_to(v_start, w);
        if (w.overflow)
            return -4;
        first = last + 1;
    }
    return 0;
}

int gray_convert_glyph_inner(gray_worker& w)
{
    w.overflow = false;
    int result = gray_decompose(w);
    if (w.overflow)
        return -4;
    gray_flush_cell(w);
    return w.overflow ? -4 : result;
}

// ---------------------------------------------------------------------------
// Sweep
// ---------------------------------------------------------------------------

inline void gray_flush_spans(gray_worker& w)
{
    if (w.span_func && w.num_spans > 0)
        w.span_func(w.num_spans, w.spans, w.span_user);
    w.num_spans = 0;
}

// Emits `len` pixels at (x, y), relative to the area's corner, with the
// accumulated value `a` (256 * 512 per unit of winding).
void gray_hline(gray_worker& w, TPos x, TPos y, TArea a, TPos len)
{
    // The absolute value of the low 32 bits, taken unsigned so that
    // INT32_MIN has one too.
    int32_t low = static_cast<int32_t>(static_cast<uint64_t>(a >> 9));
    uint32_t v = low < 0 ? 0u - static_cast<uint32_t>(low) : static_cast<uint32_t>(low);

    if (w.outline.flags & SW_FT_OUTLINE_EVEN_ODD_FILL) {
        v &= 511;
        if (v > 256)
            v = 512 - v;
        else if (v == 256)
            v = 255;
    } else if (v > 255) {
        v = 255;
    }
    if (v == 0)
        return;

    x += w.min_x;
    if (x > SPAN_MAX)
        x = SPAN_MAX;
    y += w.min_y;
    if (y > INT32_MAX)
        y = INT32_MAX;
    const int32_t sx = static_cast<int32_t>(x), sy = static_cast<int32_t>(y);
    const int32_t slen = static_cast<int32_t>(len);

    gray_span_box& box = w.span_box;
    if (sx < box.min_x)
        box.min_x = sx;
    if (sy < box.min_y)
        box.min_y = sy;
    if (sy > box.max_y)
        box.max_y = sy;
    if (sx + slen > box.max_x)
        box.max_x = sx + slen;

    if (w.num_spans > 0) {
        SW_FT_Span& last = w.spans[w.num_spans - 1];
        if (last.y == sy && last.x + last.len == sx && last.coverage == v) {
            last.len = static_cast<uint16_t>(last.len + slen);
            return;
        }
    }
    if (w.num_spans == SPAN_BUFFER)
        gray_flush_spans(w);
    SW_FT_Span& span = w.spans[w.num_spans++];
    span.x = static_cast<int16_t>(sx);
    span.y = static_cast<int16_t>(sy);
    span.len = static_cast<uint16_t>(slen);
    span.coverage = static_cast<uint8_t>(v);
}

void gray_sweep(gray_worker& w)
{
    w.num_spans = 0;
    for (TPos r = 0; r < w.row_count; ++r) {
        const gray_cell* c = w.rows[r];
        if (!c)
            continue;
        // Unsigned, so that no count of edges can overflow it.
        uint64_t cover = 0;
        for (; c; c = c->next) {
            cover += static_cast<uint64_t>(c->cover);
            TArea a = static_cast<TArea>(cover * 512 - static_cast<uint64_t>(static_cast<int64_t>(c->area)));
            if (a != 0 && c->x >= 0)
                gray_hline(w, c->x, r, a, 1);
            const TArea full = static_cast<TArea>(cover * 512);
            const gray_cell* d = c->next;
            if (d) {
                if (cover != 0 && d->x > c->x + 1)
                    gray_hline(w, c->x + 1, r, full, d->x - (c->x + 1));
            } else if (cover != 0) {
                gray_hline(w, c->x + 1, r, full, w.width - (c->x + 1));
            }
        }
    }
    gray_flush_spans(w);
}

// ---------------------------------------------------------------------------
// Driver
// ---------------------------------------------------------------------------

// Contour ends strictly increasing, all below point_count, the last one
// at point_count - 1.
bool gray_outline_valid(const SW_FT_Outline& outline)
{
    if (!outline.points || !outline.tags || !outline.contour_ends || outline.point_count <= 0)
        return false;
    int previous = -1;
    for (int i = 0; i < outline.contour_count; ++i) {
        int end = outline.contour_ends[i];
        if (end <= previous || end >= outline.point_count)
            return false;
        previous = end;
    }
    return previous == outline.point_count - 1;
}

inline TPos clamp_span(SW_FT_Pos v)
{
    int64_t w = v;
    return w < SPAN_MIN ? SPAN_MIN : w > SPAN_MAX ? SPAN_MAX : w;
}

void gray_report_box(const gray_worker& w, SW_FT_BboxFunc bbox_func, void* user)
{
    if (!bbox_func)
        return;
    const gray_span_box& b = w.span_box;
    if (b.min_x > b.max_x || b.min_y > b.max_y)
        bbox_func(0, 0, 0, 0, user);
    else
        bbox_func(b.min_x, b.min_y, b.max_x - b.min_x, b.max_y - b.min_y + 1, user);
}

// Cell memory of the render call: the stack pool, and a heap block for the
// rare row whose cells do not fit it.
struct gray_heap_pool {
    void* data = nullptr;
    int64_t size = 0;
    ~gray_heap_pool() { free(data); }

    bool grow()
    {
        int64_t wanted = size > 0 ? size * 2 : POOL_SIZE * 2;
        if (wanted > INT32_MAX || static_cast<uint64_t>(wanted) > SIZE_MAX)
            return false;
        free(data);
        data = malloc(static_cast<size_t>(wanted));
        size = data ? wanted : 0;
        return data != nullptr;
    }
};

// Lays the row table and the cells of the band [b0, b1) out in the pool;
// false when fewer than two cells fit.
bool gray_layout_band(gray_worker& w, void* pool, int64_t pool_size, TPos b0, TPos b1)
{
    const int64_t rows = b1 - b0;
    if (rows > pool_size)
        return false;
    int64_t row_bytes = rows * static_cast<int64_t>(sizeof(gray_cell*));
    row_bytes = (row_bytes + CELL_SLOT - 1) / CELL_SLOT * CELL_SLOT;
    const int64_t end = pool_size / CELL_SLOT * CELL_SLOT;
    if (row_bytes >= end || (end - row_bytes) / CELL_SLOT < 2)
        return false;
    w.pool = pool;
    w.pool_size = pool_size;
    w.rows = static_cast<gray_cell**>(pool);
    w.cells = reinterpret_cast<gray_cell*>(static_cast<unsigned char*>(pool) + row_bytes);
    w.max_cells = (end - row_bytes) / CELL_SLOT;
    for (int64_t i = 0; i < rows; ++i)
        w.rows[i] = nullptr;
    for (gray_row_hint& hint : w.hints)
        hint.row = -1;
    w.num_cells = 0;
    w.invalid = 1;
    w.min_y = b0;
    w.max_y = b1;
    w.height = rows;
    w.row_count = rows;
    return true;
}

// Renders the rows [b0, b1): split in halves while the cells overflow the
// stack pool, the upper half first so that spans keep their row order, and a
// single row that still overflows again on a heap pool that doubles until
// it fits.  False when rendering must stop (a malformed contour, or no
// memory for a pool).
bool gray_render_band(gray_worker& w, TPos b0, TPos b1, void* stack_pool, gray_heap_pool& heap_pool)
{
    TPos stack[BAND_STACK_SIZE][2];
    int top = 0;
    stack[0][0] = b0;
    stack[0][1] = b1;
    bool on_heap = false; // the band on top is being retried on the heap pool
    while (top >= 0) {
        const TPos lo = stack[top][0], hi = stack[top][1];
        const bool laid_out = on_heap ? gray_layout_band(w, heap_pool.data, heap_pool.size, lo, hi)
                                      : gray_layout_band(w, stack_pool, POOL_SIZE, lo, hi);
        if (laid_out) {
            const int result = gray_convert_glyph_inner(w);
            if (result == 0) {
                if (w.num_cells > 0)
                    gray_sweep(w);
                top--;
                on_heap = false;
                continue;
            }
            if (result != -4)
                return false;
        }
        const TPos mid = lo + ((hi - lo) >> 1);
        if (mid == lo) {
            if ((on_heap || heap_pool.size == 0) && !heap_pool.grow())
                return false;
            on_heap = true;
            continue;
        }
        if (top + 1 >= BAND_STACK_SIZE)
            return false;
        stack[top][0] = mid;
        stack[top + 1][0] = lo;
        stack[top + 1][1] = mid;
        top++;
    }
    return true;
}

uint64_t the_raster;

int gray_raster_new(SW_FT_Raster* raster_out)
{
    if (!raster_out)
        return -1;
    *raster_out = reinterpret_cast<SW_FT_Raster>(&the_raster);
    the_raster = 0;
    return 0;
}

void gray_raster_reset(SW_FT_Raster, unsigned char*, unsigned long) {}

void gray_raster_done(SW_FT_Raster) {}

int gray_raster_render(SW_FT_Raster, const SW_FT_Raster_Params* params)
{
    if (!params || !params->source)
        return -1;
    const SW_FT_Outline& outline = *static_cast<const SW_FT_Outline*>(params->source);
    if (outline.point_count == 0 || outline.contour_count <= 0)
        return 0;
    if (!gray_outline_valid(outline))
        return -1;
    if (!(params->flags & SW_FT_RASTER_FLAG_AA))
        return -2;

    // The worker is large (span buffer, curve stack) and fully initialised
    // below; the pool is raw storage.
    gray_worker w;
    alignas(gray_cell) unsigned char stack_pool[POOL_SIZE];
    gray_heap_pool heap_pool;

    if (params->flags & SW_FT_RASTER_FLAG_CLIP) {
        const SW_FT_BBox& c = params->clip_box;
        w.clip_min = {clamp_span(c.xMin), clamp_span(c.yMin)};
        w.clip_max = {clamp_span(c.xMax), clamp_span(c.yMax)};
    } else {
        w.clip_min = {SPAN_MIN, SPAN_MIN};
        w.clip_max = {SPAN_MAX, SPAN_MAX};
    }
    w.outline = outline;
    w.span_box = {INT32_MAX, INT32_MAX, INT32_MIN, INT32_MIN};
    w.invalid = 1;
    w.area = 0;
    w.cover = 0;
    w.cell_x = 0;
    w.cell_y = 0;
    w.pos_x = 0;
    w.pos_y = 0;
    w.num_cells = 0;
    w.max_cells = 0;
    w.num_spans = 0;
    w.pool = stack_pool;
    w.pool_size = POOL_SIZE;
    w.rows = reinterpret_cast<gray_cell**>(stack_pool);
    w.row_count = 0;
    w.cells = nullptr;
    w.band_size = BAND_SIZE;
    w.span_func = params->span_func;
    w.span_user = params->user;
    w.overflow = false;

    // Control box in whole pixels.
    TPos x_min = COORD_MAX, y_min = COORD_MAX, x_max = COORD_MIN, y_max = COORD_MIN;
    for (int i = 0; i < outline.point_count; ++i) {
        gray_vector p = gray_load(outline.points[i]);
        if (p.x < x_min)
            x_min = p.x;
        if (p.x > x_max)
            x_max = p.x;
        if (p.y < y_min)
            y_min = p.y;
        if (p.y > y_max)
            y_max = p.y;
    }
    x_min >>= 6;
    y_min >>= 6;
    x_max = (x_max + 63) >> 6;
    y_max = (y_max + 63) >> 6;

    const gray_vector& clip_min = w.clip_min;
    const gray_vector& clip_max = w.clip_max;
    if (x_max <= clip_min.x || x_min >= clip_max.x || y_max <= clip_min.y || y_min >= clip_max.y) {
        gray_report_box(w, params->bbox_func, params->user);
        return 1;
    }
    w.min_x = x_min > clip_min.x ? x_min : clip_min.x;
    w.max_x = x_max < clip_max.x ? x_max : clip_max.x;
    const TPos area_min_y = y_min > clip_min.y ? y_min : clip_min.y;
    const TPos area_max_y = y_max < clip_max.y ? y_max : clip_max.y;
    w.width = w.max_x - w.min_x;
    const TPos height = area_max_y - area_min_y;
    // Only an inverted clip box leaves nothing here.
    if (w.width <= 0 || height <= 0) {
        gray_report_box(w, params->bbox_func, params->user);
        return 1;
    }

    TPos bands = height / w.band_size;
    if (bands == 0)
        bands = 1;
    if (bands > MAX_BANDS - 1)
        bands = MAX_BANDS;
    TPos band_start = area_min_y;
    for (TPos k = 0; k < bands; ++k) {
        TPos band_end = band_start + w.band_size;
        if (k == bands - 1 || band_end > area_max_y)
            band_end = area_max_y;
        if (!gray_render_band(w, band_start, band_end, stack_pool, heap_pool))
            break;
        band_start = band_end;
    }
    gray_report_box(w, params->bbox_func, params->user);
    return 1;
}

} // namespace

extern "C" ZELTRA_API const SW_FT_Raster_Funcs sw_ft_grays_raster = {
    gray_raster_new,
    gray_raster_reset,
    gray_raster_render,
    gray_raster_done,
};
